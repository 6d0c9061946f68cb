// Walking UTF-8 text: utf8::next against ICU's own U8_NEXT.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace molan {
namespace {

// U8_NEXT itself on text from i: the code point and where it leaves i.
std::pair<UChar32, std::size_t> icu_next(std::string_view text, std::size_t i) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  UChar32 c;
  U8_NEXT(bytes, i, text.size(), c);
  return {c, i};
}

TEST(Utf8, NextDecodesEveryThreeByteSequenceAsIcu) {
  // Every lead byte from C0 up with any two bytes after it, whole and cut short by the end of
  // the text, after a byte of its own: valid characters, overlong forms, surrogates and
  // sequences broken anywhere.
  for (unsigned lead = 0xC0; lead <= 0xFF; ++lead) {
    for (unsigned second = 0; second < 256; ++second) {
      for (unsigned third = 0; third < 256; ++third) {
        const std::string text = {'a', static_cast<char>(lead), static_cast<char>(second),
                                  static_cast<char>(third)};
        for (std::size_t size = 2; size <= text.size(); ++size) {
          const std::string_view piece = std::string_view(text).substr(0, size);
          std::size_t i = 1;
          const UChar32 c = utf8::next(piece, i);
          ASSERT_EQ(std::pair(c, i), icu_next(piece, 1)) << lead << ' ' << second << ' ' << third;
        }
      }
    }
  }
}

}  // namespace
}  // namespace molan
