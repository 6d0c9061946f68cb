// The colour palettes of the pictures, and the error a picture's options can raise.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace molan {

// A picture cannot be drawn as asked (a bad option, a missing font); the message says why.
class picture_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A named set of colours as 0xRRGGBB; words and bars take their colours from one.
struct palette {
  std::string_view name;
  std::span<const std::uint32_t> colours;
};

// Every palette, the default ("ink") first.
std::span<const palette> palettes();

// The palette called name. Throws picture_error for a name no palette has.
const palette& find_palette(std::string_view name);

}  // namespace molan
