// The encodings a text can be read in: the labels the user picks from and what each reads.
#pragma once

#include <array>
#include <string_view>

namespace molan {

// One encoding the user can pick.
struct text_encoding {
  std::string_view label;        // the label the choice box shows; callers pass it as it is
  std::string_view converter;    // ICU's name of the converter that decodes it
  std::string_view description;  // the name messages use
  // Whether characters of the private-use area are invalid: ICU's table of code page 936
  // maps the user-defined areas and byte 0xFF there, which GBK leaves undefined.
  bool private_use_invalid = false;
};

// Every encoding, in the order in which the choice box shows them. "Unicude" reads UTF-16
// in the byte order of its byte-order mark, little-endian without one.
inline constexpr std::array<text_encoding, 4> text_encodings = {{
    {"ANSI", "windows-936", "ANSI (GBK, code page 936)", true},
    {"utf-8", "UTF-8", "utf-8"},
    {"Unicude", "UTF-16", "Unicude (UTF-16)"},
    {"gb18030", "gb18030", "gb18030"},
}};

// The labels of text_encodings, in the same order.
inline constexpr std::array<std::string_view, text_encodings.size()> encoding_labels = [] {
  std::array<std::string_view, text_encodings.size()> labels;
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = text_encodings[i].label;
  return labels;
}();

}  // namespace molan
