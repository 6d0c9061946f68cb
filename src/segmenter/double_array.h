// A double-array trie over the dictionary's words as trie_alphabet spells them: from a node
// and a unit to the next node in two array reads, and from a node to the word that ends there.
#pragma once

#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "segmenter/model_format.h"
#include "segmenter/trie_alphabet.h"

namespace molan {

// One slot of the trie: a node's base and check side by side, so that a step reads one
// cache line.
struct trie_node {
  std::uint32_t base, check;
};

class double_array {
 public:
  static constexpr std::uint32_t root = 0;
  static constexpr std::uint32_t no_node = UINT32_MAX;
  static constexpr std::uint32_t no_word = UINT32_MAX;
  static constexpr std::uint32_t free_slot = UINT32_MAX;
  // The check of the slot that holds the word ending at a node is the node with this bit,
  // told apart from the checks of its children, so that such slots are known by themselves.
  static constexpr std::uint32_t word_end = 0x80000000u;
  // The check of the slot of parent's child by label (0 for the word's end).
  static constexpr std::uint32_t check_of(std::uint32_t parent, std::uint32_t label) {
    return label == 0 ? parent | word_end : parent;
  }
  // The base of a node where a word ends has this bit beside the index of its children's
  // slots, so that a walk reads the slot of the word's end only where there is one. Word ends'
  // slots hold their words' entries in their bases, all bits.
  static constexpr std::uint32_t has_word = 0x80000000u;
  // The base of a node whose only child is its word's end has this bit beside has_word, so
  // that a walk stops there without reading the slot of a child that is not there.
  static constexpr std::uint32_t leaf = 0x40000000u;
  // A leaf that add_words makes for an added word may hold the word's entry in its own base,
  // beside leaf and without has_word, where the entry is below leaf: the walk that reaches it
  // then reads no other slot.
  static constexpr std::uint32_t max_leaf_entry = leaf - 1;
  // The bits of a node's base that are not the index of its children's slots.
  static constexpr std::uint32_t base_flags = has_word | leaf;

  // In a trie of fewer than classed_words words, the base of the slot that holds a word's end
  // is the word's id in its low id_bits bits and its frequency class above them (see
  // model_format::frequency_classes; 0: none), so that the route reads the word's log
  // frequency from a small table. A larger trie holds the bare id there.
  static constexpr int id_bits = 20;
  static constexpr std::size_t classed_words = std::size_t{1} << id_bits;
  static constexpr std::uint32_t class_ids = (std::uint32_t{1} << id_bits) - 1;
  // The classes of a trie's words that adding words may drop start at kept_classes or above.
  static constexpr std::uint32_t kept_classes = word_end >> id_bits;
  // The mask of a word end's id in a trie of word_count words.
  static constexpr std::uint32_t id_mask_for(std::size_t word_count) {
    return word_count < classed_words ? class_ids : UINT32_MAX;
  }

  double_array() = default;
  // A view of the slots of a trie of word_count words that passed valid_nodes(); the caller
  // keeps them alive.
  double_array(std::span<const trie_node> nodes, std::size_t word_count)
      : nodes_(nodes), id_mask_(id_mask_for(word_count)) {}

  // The node reached from node by a unit below trie_alphabet::unit_count, or no_node. Node must
  // not be a leaf that holds its word's entry: a walk that may reach one asks is_leaf first.
  std::uint32_t next(std::uint32_t node, std::uint32_t unit) const {
    const std::uint32_t child = children_base(node) + unit + 1;
    return check(child) == node ? child : no_node;
  }

  // The id of the word that ends at node, or no_word.
  std::uint32_t word_at(std::uint32_t node) const {
    const std::uint32_t entry = word_entry_at(node);
    return entry == no_word ? no_word : id_of(entry);
  }
  // The id and frequency class of the word that ends at node as its slot holds them, or
  // no_word.
  std::uint32_t word_entry_at(std::uint32_t node) const {
    const std::uint32_t node_base = base(node);
    if ((node_base & base_flags) == 0) return no_word;
    if ((node_base & has_word) == 0) return node_base & ~leaf;
    const std::uint32_t end = node_base & ~base_flags;
    return check(end) == (node | word_end) ? base(end) : no_word;
  }
  // The word id and the frequency class of a word_entry_at().
  std::uint32_t id_of(std::uint32_t entry) const { return entry & id_mask_; }
  std::uint32_t class_of(std::uint32_t entry) const { return (entry & ~id_mask_) >> id_bits; }

  // The id of the word whose key is key, or no_word.
  std::uint32_t find(std::u16string_view key) const {
    std::uint32_t node = root;
    for (const char16_t unit : key) {
      node = is_leaf(node) ? no_node : next(node, unit);
      if (node == no_node) return no_word;
    }
    return word_at(node);
  }

  // A slot's base.
  std::uint32_t base(std::uint32_t slot) const { return nodes_[slot].base; }
  // Where the slots of node's children start: its base without base_flags; not for a leaf.
  std::uint32_t children_base(std::uint32_t node) const { return base(node) & ~base_flags; }
  // Whether node has no children but its word's end.
  bool is_leaf(std::uint32_t node) const { return (base(node) & leaf) != 0; }
  // A slot's check.
  std::uint32_t check(std::uint32_t slot) const { return nodes_[slot].check; }
  // The slots.
  std::span<const trie_node> nodes() const { return nodes_; }
  std::size_t size() const { return nodes_.size(); }

 private:
  std::span<const trie_node> nodes_;
  std::uint32_t id_mask_ = class_ids;
};

// A double-array trie built from the keys of words, which must be sorted and distinct; the
// word keys[i] gets the entry ids[i] (an id with its frequency class, or a bare id). By slot: how
// many children the node there has, its word's end included (what add_words reads to find them).
struct built_double_array {
  std::vector<trie_node> nodes;
  std::vector<std::uint16_t> child_counts;
};
built_double_array build_double_array(std::span<const trie_key> keys,
                                      std::span<const std::uint32_t> ids);

// Memory for arrays of many megabytes, mapped in huge pages where the platform can
// (loaded_file_posix.cc): far fewer page faults when they are first written. Throws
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
  // An element made without a value is left unwritten, for arrays that are resized and then
  // filled: writing megabytes twice costs time when a model is loaded.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  bool operator==(const large_allocator&) const = default;
};
using large_nodes = std::vector<trie_node, large_allocator<trie_node>>;

// The slots of trie, whose nodes have child_counts children, with words added: the word
// keys[i] gets the id ids[i] with the frequency class classes[i] (none when classes is empty),
// which replaces the entry of a word the trie holds already; the other words keep theirs, but
// lose their classes from dropped_classes on, which must be kept_classes or more. Every word
// loses its class when an id is classed_words - 1 or more (the trie then holds classed_words
// words or more). An added word that ends at a new leaf holds its entry there where it can
// (see max_leaf_entry). The keys must be sorted and distinct.
large_nodes add_words(const double_array& trie, std::span<const std::uint16_t> child_counts,
                      std::span<const trie_key> keys, std::span<const std::uint32_t> ids,
                      std::span<const std::uint16_t> classes = {},
                      std::uint32_t dropped_classes = model_format::frequency_classes);

// Whether the slots can be walked without leaving them, every word id that they hold is below
// word_count, as many nodes have has_word as there are word ends, and only nodes with has_word
// have leaf, or, where leaf_entries allows them (slots made by add_words), leaves that hold their
// word's entry: one pass, in order. A has_word moved to another node only hides a word, as
// word_entry_at compares the check of the word end's slot before it reads the entry, and a leaf
// on a node with children only hides the words below it; finding each word end's node, or each
// child's parent, would cost a distant read a slot when a model is loaded.
enum class leaf_entries { refused, allowed };
bool valid_nodes(std::span<const trie_node> nodes, std::uint32_t word_count,
                 leaf_entries leaves = leaf_entries::refused);

}  // namespace molan
