// Telling the encoding of a text from its bytes, for corpora whose files differ in encoding.
#pragma once

#include <string_view>

namespace molan {

// The encoding label that asks for each file's encoding to be told from its bytes.
inline constexpr std::string_view auto_encoding = "auto";

// The label of text_encodings that reads bytes, as far as they tell: a UTF-16 byte-order
// mark gives "Unicude", a UTF-8 byte-order mark or valid UTF-8 (an empty text too) gives
// "utf-8", anything else "gb18030".
std::string_view detect_encoding(std::string_view bytes);

// bytes without the UTF-8 byte-order mark they start with, if any: a detected UTF-8 text
// is read without it, as the other byte-order marks are.
std::string_view without_utf8_bom(std::string_view bytes);

}  // namespace molan
