#include "segmenter/pair_filter.h"

#include <algorithm>

namespace molan {

// The children of a node lie in the slots after its base, one per unit: each family is one
// run of sequential reads.
pair_filter::pair_filter(const double_array& trie)
    : bits_(std::size_t{trie_alphabet::unit_count} * words_per_first) {
  const std::span<const trie_node> nodes = trie.nodes();
  for (std::uint32_t first = 0; first < trie_alphabet::unit_count; ++first) {
    const std::uint32_t node = trie.next(double_array::root, first);
    if (node == double_array::no_node) continue;
    const std::size_t begin = std::size_t{trie.children_base(node)} + 1;
    const std::size_t end =
        std::min(begin + trie_alphabet::unit_count, static_cast<std::size_t>(nodes.size()));
    std::uint64_t* row = bits_.data() + std::size_t{first} * words_per_first;
    for (std::size_t slot = begin; slot < end; ++slot) {
      const std::size_t second = slot - begin;
      row[second / 64] |= std::uint64_t{nodes[slot].check == node} << (second % 64);
    }
  }
}

}  // namespace molan
