// Which two units lead from a trie's root to a node: a table of 128 KB that stays in the
// cache, read by the route before the trie's far larger arrays, which it spares the step to
// a second character that begins no word. Built from the trie when it is loaded or made.
#pragma once

#include <cstdint>
#include <vector>

#include "segmenter/double_array.h"
#include "segmenter/trie_alphabet.h"

namespace molan {

class pair_filter {
 public:
  pair_filter() = default;
  // The table of trie's pairs.
  explicit pair_filter(const double_array& trie);

  // Whether trie.next(trie.next(root, first), second) is a node; both units are below
  // trie_alphabet::unit_count.
  bool has(std::uint32_t first, std::uint32_t second) const {
    return (bits_[first * words_per_first + second / 64] >> (second % 64)) & 1u;
  }

 private:
  static constexpr std::uint32_t words_per_first = trie_alphabet::unit_count / 64;
  static_assert(trie_alphabet::unit_count % 64 == 0);

  std::vector<std::uint64_t> bits_;  // [first * words_per_first + second / 64], bit second % 64
};

}  // namespace molan
