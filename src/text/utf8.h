// Walking UTF-8 text one character at a time.
#pragma once

#include <unicode/utf8.h>

#include <cstdint>
#include <string_view>

namespace molan::utf8 {

// The code point that starts at text[i], moving i past it; negative for an invalid
// sequence, which i then moves past (its longest start that could have been valid, at
// least one byte).
inline UChar32 next(std::string_view text, std::size_t& i) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  UChar32 c;
  U8_NEXT(bytes, i, text.size(), c);
  return c;
}

}  // namespace molan::utf8
