/*
 * Builds and reads the packed character codes of trie_alphabet. make walks the characters by rank:
 * the first single_count of them get one unit, and the rest get a lead unit plus a second unit
 * below unit_count. Codes of characters below low_limit go in a direct table, the others in a
 * vector sorted by character that high_code searches. key_of spells a whole text through
 * for_each_unit.
 */
#include "segmenter/trie_alphabet.h"

#include <algorithm>

namespace molan {
namespace {

// How many of count characters take one unit: as many as leave lead units enough for the
// others, each lead unit starting unit_count characters.
std::size_t single_count(std::size_t count) {
  constexpr std::size_t units = trie_alphabet::unit_count, escape = trie_alphabet::escape;
  std::size_t leads = 0;
  while (count > escape - leads && count - (escape - leads) > leads * units) ++leads;
  // Units from escape - leads up to escape - 1 serve as lead units. With a unit_count of 8 (escape
  // 7) and 10 characters, leads stops at 1, so 6 characters get single units and 4 share lead unit
  // 6.
  return std::min(count, escape - leads);
}

}  // namespace

std::optional<trie_alphabet> trie_alphabet::make(std::span<const std::uint32_t> characters) {
  if (characters.size() > max_size) return std::nullopt;
  trie_alphabet alphabet;
  alphabet.low_.assign(low_limit, escaped);
  const std::size_t singles = single_count(characters.size());
  for (std::size_t rank = 0; rank < characters.size(); ++rank) {
    const char32_t c = characters[rank];
    // Code points past Unicode and surrogates are rejected.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    std::uint32_t packed = static_cast<std::uint32_t>(rank) | no_unit << 16;
    if (rank >= singles) {
      const std::size_t index = rank - singles;
      packed = static_cast<std::uint32_t>(singles + index / unit_count) |
               static_cast<std::uint32_t>(index % unit_count) << 16;
    }
    if (c < low_limit) {
      // A duplicate low character is caught here. Duplicates among the high ones are caught after
      // sorting.
      if (alphabet.low_[c] != escaped) return std::nullopt;
      alphabet.low_[c] = packed;
    } else {
      alphabet.high_.emplace_back(c, packed);
    }
  }
  std::sort(alphabet.high_.begin(), alphabet.high_.end());
  const auto same_character = [](const auto& a, const auto& b) { return a.first == b.first; };
  if (std::adjacent_find(alphabet.high_.begin(), alphabet.high_.end(), same_character) !=
      alphabet.high_.end()) {
    return std::nullopt;
  }
  return alphabet;
}

std::uint32_t trie_alphabet::high_code(char32_t c) const {
  // The pair (c, 0) sorts before any pair of c, so this finds c's entry if there is one.
  const auto it = std::lower_bound(high_.begin(), high_.end(), std::pair(c, std::uint32_t{0}));
  return it != high_.end() && it->first == c ? it->second : escaped;
}

std::optional<trie_key> trie_alphabet::key_of(std::string_view text) const {
  trie_key key;
  const bool valid = for_each_unit(text, [&](std::uint32_t unit) {
    key.push_back(static_cast<char16_t>(unit));
    return true;
  });
  return valid ? std::optional(std::move(key)) : std::nullopt;
}

}  // namespace molan
