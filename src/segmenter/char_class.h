// The classes of characters that decide how a text is cut.
#pragma once

#include "segmenter/model_format.h"

namespace molan::char_class {

// A CJK ideograph of the range that the dictionary and the HMM cover.
inline bool is_han(char32_t c) {
  return c >= model_format::first_han && c <= model_format::last_han;
}

inline bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

inline bool is_ascii_letter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// A character of the runs that go through the dictionary: ideographs, ASCII letters and
// digits, and + # & . _
inline bool is_word_char(char32_t c) {
  return is_han(c) || is_digit(c) || is_ascii_letter(c) || c == '+' || c == '#' || c == '&' ||
         c == '.' || c == '_';
}

// A character that starts or continues a number: ASCII digits and the decimal point.
inline bool is_number_char(char32_t c) { return is_digit(c) || c == '.'; }

}  // namespace molan::char_class
