#include "pictures/palettes.h"

#include <fmt/format.h>

#include <array>
#include <string>

namespace molan {
namespace {

// Ink and slate blues with a seal red, after ink painting.
constexpr std::array<std::uint32_t, 7> ink = {0x1f3a5f, 0x3d5a80, 0x2b4c3f, 0x4a4e69,
                                              0x22223b, 0x5c7c99, 0xa23b2a};
// Rust, amber and brown.
constexpr std::array<std::uint32_t, 6> autumn = {0x8c2d04, 0xcc4c02, 0xd9822b,
                                                 0xa0522d, 0x6b3e26, 0xb8860b};
// Deep to light sea blues.
constexpr std::array<std::uint32_t, 6> ocean = {0x03045e, 0x023e8a, 0x0077b6,
                                                0x0096c7, 0x0e7490, 0x155e75};
// Greens from pine to leaf.
constexpr std::array<std::uint32_t, 6> forest = {0x081c15, 0x1b4332, 0x2d6a4f,
                                                 0x40916c, 0x3f7d20, 0x52796f};
// Ten clearly different colours.
constexpr std::array<std::uint32_t, 10> vivid = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                                                 0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};

constexpr std::array<palette, 5> all = {
    {{"ink", ink}, {"autumn", autumn}, {"ocean", ocean}, {"forest", forest}, {"vivid", vivid}}};

}  // namespace

std::span<const palette> palettes() { return all; }

const palette& find_palette(std::string_view name) {
  for (const palette& p : all) {
    if (p.name == name) return p;
  }
  std::string names;
  for (const palette& p : all) names += fmt::format("{}{}", names.empty() ? "" : ", ", p.name);
  throw picture_error(fmt::format("picture error: no palette '{}' (there are {})", name, names));
}

}  // namespace molan
