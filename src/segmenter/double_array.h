// A double-array trie over the UTF-8 bytes of the dictionary's words: from a node and a
// byte to the next node in two array reads, and from a node to the word that ends there.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace molan {

class double_array {
 public:
  static constexpr std::uint32_t root = 0;
  static constexpr std::uint32_t no_node = UINT32_MAX;
  static constexpr std::uint32_t no_word = UINT32_MAX;
  static constexpr std::uint32_t free_slot = UINT32_MAX;

  double_array() = default;
  // Views of arrays that passed valid_arrays(); the caller keeps them alive.
  double_array(std::span<const std::uint32_t> base, std::span<const std::uint32_t> check)
      : base_(base.data()), check_(check.data()) {}

  // The node reached from node by byte, or no_node.
  std::uint32_t next(std::uint32_t node, std::uint8_t byte) const {
    const std::uint32_t child = base_[node] + byte + 1;
    return check_[child] == node ? child : no_node;
  }

  // The id of the word that ends at node, or no_word.
  std::uint32_t word_at(std::uint32_t node) const {
    const std::uint32_t end = base_[node];
    return check_[end] == node ? base_[end] : no_word;
  }

  // The id of the word text, or no_word.
  std::uint32_t find(std::string_view text) const;

 private:
  const std::uint32_t* base_ = nullptr;
  const std::uint32_t* check_ = nullptr;
};

// The arrays of a double-array trie built from words, which must be sorted by bytes and
// distinct; the word words[i] gets the id i.
struct double_array_arrays {
  std::vector<std::uint32_t> base, check;
};
double_array_arrays build_double_array(std::span<const std::string> words);

// Whether base and check can be walked without leaving the arrays, and every word id that
// they hold is below word_count.
bool valid_arrays(std::span<const std::uint32_t> base, std::span<const std::uint32_t> check,
                  std::uint32_t word_count);

}  // namespace molan
