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
      : base_(base.data()), check_(check.data()), size_(base.size()) {}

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

  // The arrays viewed.
  std::span<const std::uint32_t> base() const { return {base_, size_}; }
  std::span<const std::uint32_t> check() const { return {check_, size_}; }

 private:
  const std::uint32_t* base_ = nullptr;
  const std::uint32_t* check_ = nullptr;
  std::size_t size_ = 0;
};

// The arrays of a double-array trie built from words, which must be sorted by bytes and
// distinct; the word words[i] gets the id i.
struct double_array_arrays {
  std::vector<std::uint32_t> base, check;
};
double_array_arrays build_double_array(std::span<const std::string> words);

// Memory for arrays of many megabytes, mapped in huge pages where the platform can
// (mapped_file_posix.cc): far fewer page faults when they are first written. Throws
// std::bad_alloc.
void* allocate_large(std::size_t bytes);
void release_large(void* memory, std::size_t bytes);
template <class T>
struct large_allocator {
  using value_type = T;
  large_allocator() = default;
  template <class U>
  large_allocator(const large_allocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_large(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { release_large(p, n * sizeof(T)); }
  bool operator==(const large_allocator&) const = default;
};
using large_array = std::vector<std::uint32_t, large_allocator<std::uint32_t>>;

// The arrays of a trie with words added to it.
struct extended_arrays {
  large_array base, check;
};

// The arrays of trie with words added: words[i] gets the id first_id + i, and replaces the id
// of a word the trie holds already. The words must be sorted by bytes and distinct.
extended_arrays add_words(const double_array& trie, std::span<const std::string> words,
                          std::uint32_t first_id);

// Whether base and check can be walked without leaving the arrays, and every word id that
// they hold is below word_count.
bool valid_arrays(std::span<const std::uint32_t> base, std::span<const std::uint32_t> check,
                  std::uint32_t word_count);

}  // namespace molan
