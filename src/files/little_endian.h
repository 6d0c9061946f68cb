// Little-endian integers in byte strings, as the workbook's formats store them.
#pragma once

#include <cstdint>
#include <string>

namespace molan::little_endian {

// Appends the lowest size bytes of value to out, lowest first.
inline void append(std::string& out, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out += static_cast<char>(value >> (8 * i));
}
inline void put8(std::string& out, std::uint8_t value) { append(out, value, 1); }
inline void put16(std::string& out, std::uint16_t value) { append(out, value, 2); }
inline void put32(std::string& out, std::uint32_t value) { append(out, value, 4); }

// Overwrites the bytes of out from at on with value.
inline void store16(std::string& out, std::size_t at, std::uint16_t value) {
  for (int i = 0; i < 2; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}
inline void store32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

}  // namespace molan::little_endian
