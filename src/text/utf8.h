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
  // Most characters of Chinese text take three bytes whose lead byte allows any trail bytes
  // (E1 to EF but ED, which would lead surrogates): those are decoded without the general
  // checks.
  if (i + 3 <= text.size()) {
    const unsigned lead = bytes[i];
    if (lead - 0xE1u <= 0xEFu - 0xE1u && lead != 0xEDu && (bytes[i + 1] & 0xC0u) == 0x80u &&
        (bytes[i + 2] & 0xC0u) == 0x80u) {
      const auto c = static_cast<UChar32>((lead & 0x0Fu) << 12 | (bytes[i + 1] & 0x3Fu) << 6 |
                                          (bytes[i + 2] & 0x3Fu));
      i += 3;
      return c;
    }
  }
  UChar32 c;
  U8_NEXT(bytes, i, text.size(), c);
  return c;
}

}  // namespace molan::utf8
