#include "segmenter/double_array.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "segmenter/model_format.h"

namespace molan {

std::uint32_t double_array::find(std::string_view text) const {
  std::uint32_t node = root;
  for (unsigned char byte : text) {
    node = next(node, byte);
    if (node == no_node) return no_word;
  }
  return word_at(node);
}

namespace {

// Finds free places for nodes' children, packing them densely from the front.
class slot_allocator {
 public:
  explicit slot_allocator(double_array_arrays& arrays) : arrays_(arrays) { take(0); }

  // A base such that base + label is free for every label, all taken for parent: the
  // smallest of the first few that put the first label on a free slot, else the first
  // beyond every taken slot.
  std::uint32_t place(std::uint32_t parent, std::span<const std::uint32_t> labels) {
    constexpr int tries = 32;
    std::uint32_t slot = free_from(labels.front() + 1);
    for (int tried = 1; !fits(slot - labels.front(), labels); ++tried) {
      slot = tried < tries ? free_from(slot + 1) : std::max(slot, last_taken_ + 1);
    }
    const std::uint32_t base = slot - labels.front();
    for (std::uint32_t label : labels) {
      take(base + label);
      arrays_.check[base + label] = parent;
    }
    return base;
  }

 private:
  bool fits(std::uint32_t base, std::span<const std::uint32_t> labels) const {
    return std::none_of(labels.begin(), labels.end(), [&](std::uint32_t label) {
      return base + label < used_.size() && used_[base + label];
    });
  }

  // The first free slot from slot on: skip_ leads from a taken slot towards it, and the
  // way is shortened on every search.
  std::uint32_t free_from(std::uint32_t slot) {
    std::uint32_t free = slot;
    while (free < skip_.size() && skip_[free] != free) free = skip_[free];
    while (slot < skip_.size() && skip_[slot] != slot) slot = std::exchange(skip_[slot], free);
    return free;
  }

  void take(std::uint32_t slot) {
    const std::size_t size = slot + model_format::trie_margin + 1;
    if (used_.size() < size) {
      const std::size_t old_size = used_.size();
      used_.resize(size, false);
      skip_.resize(size);
      for (std::size_t s = old_size; s < size; ++s) skip_[s] = static_cast<std::uint32_t>(s);
      arrays_.base.resize(size, 0);
      arrays_.check.resize(size, double_array::free_slot);
    }
    used_[slot] = true;
    skip_[slot] = slot + 1;
    last_taken_ = std::max(last_taken_, slot);
  }

  double_array_arrays& arrays_;
  std::vector<bool> used_;
  std::vector<std::uint32_t> skip_;  // a free slot's own index; a taken slot's, one after
  std::uint32_t last_taken_ = 0;
};

// A node of the trie still to be placed: its slot and the words below it.
struct pending_node {
  std::uint32_t slot;
  std::size_t begin, end, depth;
};

}  // namespace

double_array_arrays build_double_array(std::span<const std::string> words) {
  double_array_arrays arrays;
  std::size_t bytes = 0;
  for (const std::string& word : words) bytes += word.size();
  // Room for about one slot per byte, which a dense trie of many words needs at most.
  arrays.base.reserve(bytes + model_format::trie_margin + 1);
  arrays.check.reserve(bytes + model_format::trie_margin + 1);
  slot_allocator allocator(arrays);
  std::deque<pending_node> queue = {{double_array::root, 0, words.size(), 0}};
  std::vector<std::uint32_t> labels;
  std::vector<pending_node> children;
  while (!queue.empty()) {
    const pending_node node = queue.front();
    queue.pop_front();
    labels.clear();
    children.clear();
    std::size_t i = node.begin;
    const bool ends_here = i < node.end && words[i].size() == node.depth;
    if (ends_here) {
      labels.push_back(0);
      ++i;
    }
    while (i < node.end) {
      const auto byte = static_cast<unsigned char>(words[i][node.depth]);
      std::size_t j = i + 1;
      while (j < node.end && static_cast<unsigned char>(words[j][node.depth]) == byte) ++j;
      labels.push_back(byte + 1u);
      children.push_back({0, i, j, node.depth + 1});
      i = j;
    }
    if (labels.empty()) continue;
    const std::uint32_t base = allocator.place(node.slot, labels);
    arrays.base[node.slot] = base;
    if (ends_here) arrays.base[base] = static_cast<std::uint32_t>(node.begin);
    for (std::size_t c = 0; c < children.size(); ++c) {
      children[c].slot = base + labels[c + (ends_here ? 1 : 0)];
      queue.push_back(children[c]);
    }
  }
  return arrays;
}

bool valid_arrays(std::span<const std::uint32_t> base, std::span<const std::uint32_t> check,
                  std::uint32_t word_count) {
  if (base.size() != check.size() || base.size() <= model_format::trie_margin) return false;
  const std::size_t limit = base.size() - model_format::trie_margin;
  for (std::size_t slot = 0; slot < base.size(); ++slot) {
    if (base[slot] >= limit) return false;
    if (check[slot] != double_array::free_slot && check[slot] >= base.size()) return false;
  }
  for (std::size_t slot = 0; slot < base.size(); ++slot) {
    const std::uint32_t end = base[slot];
    if (check[end] == slot && base[end] >= word_count) return false;
  }
  return true;
}

}  // namespace molan
