#include "segmenter/double_array.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <iterator>
#include <utility>

#include "segmenter/model_format.h"

namespace molan {

static_assert(model_format::frequency_classes == std::size_t{1} << (32 - double_array::id_bits),
              "a word end's base holds its id and its frequency class");

namespace {

// A trie's bases and checks while it is built.
struct double_array_arrays {
  std::vector<std::uint32_t> base, check;
};

// Finds free places for nodes' children, packing them densely from the front.
class slot_allocator {
 public:
  explicit slot_allocator(double_array_arrays& arrays) : arrays_(arrays) { take(0); }

  // The smallest base such that base + label is free for every label, all taken for parent.
  // Searching on to the end, rather than giving up after a few tries, lets the wide families
  // near the root interleave instead of each opening a stretch of its own at the end: the
  // trie is a third smaller.
  std::uint32_t place(std::uint32_t parent, std::span<const std::uint32_t> labels) {
    std::uint32_t slot = free_from(labels.front() + 1);
    while (!fits(slot - labels.front(), labels)) slot = free_from(slot + 1);
    const std::uint32_t base = slot - labels.front();
    for (std::uint32_t label : labels) {
      take(base + label);
      arrays_.check[base + label] = double_array::check_of(parent, label);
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
  }

  double_array_arrays& arrays_;
  std::vector<bool> used_;
  std::vector<std::uint32_t> skip_;  // a free slot's own index; a taken slot's, one after
};

// A node of the trie still to be placed: its slot and the words below it.
struct pending_node {
  std::uint32_t slot;
  std::size_t begin, end, depth;
};

}  // namespace

built_double_array build_double_array(std::span<const trie_key> keys,
                                      std::span<const std::uint32_t> ids) {
  double_array_arrays arrays;
  std::size_t units = 0;
  for (const trie_key& key : keys) units += key.size();
  // Room for about one slot per unit, which a dense trie of many words needs at most.
  arrays.base.reserve(units + model_format::trie_margin + 1);
  arrays.check.reserve(units + model_format::trie_margin + 1);
  slot_allocator allocator(arrays);
  std::vector<std::uint16_t> child_counts;
  std::deque<pending_node> queue = {{double_array::root, 0, keys.size(), 0}};
  std::vector<std::uint32_t> labels;
  std::vector<pending_node> children;
  while (!queue.empty()) {
    const pending_node node = queue.front();
    queue.pop_front();
    labels.clear();
    children.clear();
    std::size_t i = node.begin;
    const bool ends_here = i < node.end && keys[i].size() == node.depth;
    if (ends_here) {
      labels.push_back(0);
      ++i;
    }
    while (i < node.end) {
      const std::uint32_t unit = keys[i][node.depth];
      std::size_t j = i + 1;
      while (j < node.end && keys[j][node.depth] == unit) ++j;
      labels.push_back(unit + 1);
      children.push_back({0, i, j, node.depth + 1});
      i = j;
    }
    if (labels.empty()) continue;
    const std::uint32_t base = allocator.place(node.slot, labels);
    arrays.base[node.slot] = base | (ends_here ? double_array::has_word : 0) |
                             (ends_here && children.empty() ? double_array::leaf : 0);
    if (child_counts.size() <= node.slot) child_counts.resize(node.slot + 1);
    child_counts[node.slot] = static_cast<std::uint16_t>(labels.size());
    if (ends_here) arrays.base[base] = ids[node.begin];
    for (std::size_t c = 0; c < children.size(); ++c) {
      children[c].slot = base + labels[c + (ends_here ? 1 : 0)];
      queue.push_back(children[c]);
    }
  }
  built_double_array built;
  built.nodes.resize(arrays.base.size());
  for (std::size_t slot = 0; slot < built.nodes.size(); ++slot) {
    built.nodes[slot] = {arrays.base[slot], arrays.check[slot]};
  }
  child_counts.resize(built.nodes.size());
  built.child_counts = std::move(child_counts);
  return built;
}

namespace {

// Four 32-bit lanes: two slots' bases and checks, as a vector register holds them.
using slot_lanes = std::int32_t __attribute__((vector_size(16)));

// The slots that append_children looks through at once.
constexpr std::uint32_t children_block = 16;
static_assert(model_format::trie_units % children_block == 0);

// Whether one of the children_block slots from slots on has parent for its check: compares of
// two slots at a time in vector registers, whose base lanes are left out at the end.
bool any_child_in_block(const trie_node* slots, std::uint32_t parent) {
  static_assert(sizeof(trie_node) * 2 == sizeof(slot_lanes));
  const auto wanted = static_cast<std::int32_t>(parent);
  slot_lanes any = {};
  for (std::uint32_t pair = 0; pair < children_block / 2; ++pair) {
    slot_lanes lanes;
    std::memcpy(&lanes, slots + 2 * pair, sizeof lanes);
    any |= lanes == wanted;
  }
  return (any[1] | any[3]) != 0;
}

// Appends to labels the labels of the count children of parent, whose base is the index of
// slots[0]: every l up to trie_units whose slot's check is parent's, in order, looked for until
// count are found. Blocks of slots without one, nearly all, are passed over with a test in
// vector registers.
void append_children(const trie_node* slots, std::uint32_t parent, std::size_t count,
                     std::vector<std::uint32_t>& labels) {
  std::size_t found = 0;
  if (count > 0 && slots[0].check == double_array::check_of(parent, 0)) {
    labels.push_back(0);
    ++found;
  }
  for (std::uint32_t first = 1; first <= model_format::trie_units && found < count;
       first += children_block) {
    if (!any_child_in_block(slots + first, parent)) continue;
    for (std::uint32_t l = first; l < first + children_block; ++l) {
      if (slots[l].check == parent) {
        labels.push_back(l);
        ++found;
      }
    }
  }
}

// Leaves the bare ids in the word ends of slots.
void drop_frequency_classes(std::span<trie_node> nodes) {
  for (trie_node& node : nodes) {
    if (node.check != double_array::free_slot && (node.check & double_array::word_end) != 0) {
      node.base &= double_array::class_ids;
    }
  }
}

// Adds words to a copy of a trie's slots. A node that gains a child whose slot is
// taken moves all its children to free slots; moved children and new nodes go past the copied
// nodes.
class trie_editor {
 public:
  // Room for extra slots past the trie's without moving the arrays; the copied word ends lose
  // their classes from dropped_classes on.
  trie_editor(const double_array& trie, std::span<const std::uint16_t> child_counts,
              std::uint32_t dropped_classes, std::size_t extra)
      : tail_(static_cast<std::uint32_t>(trie.size() - model_format::trie_margin)),
        first_free_(tail_) {
    const std::size_t size = trie.size();
    nodes_.reserve(size + extra);
    nodes_.resize(size);  // left unwritten by the allocator, and written here once
    if (dropped_classes >= model_format::frequency_classes) {
      std::copy(trie.nodes().begin(), trie.nodes().end(), nodes_.begin());
    } else {
      copy_dropping_classes(trie.nodes(), dropped_classes);
    }
    child_counts_.reserve(size + extra);
    child_counts_.resize(size);
    std::copy(child_counts.begin(), child_counts.end(), child_counts_.begin());
    for (std::uint32_t slot = tail_; slot < size; ++slot) {
      if (!is_free(slot)) mark_taken(slot);
    }
    advance();
  }

  // Adds the word keys[i], whose key must come after those added before, with id. The walk
  // starts where the key leaves the path of the key before: adding a word moves only nodes
  // below that, so the path's nodes above stay where they are. A word that ends at a new node
  // that no later key passes through leaves its entry in that node, where it fits.
  void insert(std::span<const trie_key> keys, std::size_t i, std::uint32_t id) {
    const trie_key& word = keys[i];
    std::size_t depth = 0;
    if (i > 0) {
      const trie_key& before = keys[i - 1];
      depth = std::mismatch(word.begin(), word.end(), before.begin(), before.end()).first -
              word.begin();
    }
    path_.resize(depth + 1);
    const bool last_below = i + 1 == keys.size() || !keys[i + 1].starts_with(word);
    for (std::uint32_t node = path_[depth];; ++depth) {
      const std::uint32_t label = label_at(word, depth);
      if (label == 0 && last_below && is_fresh(node) && id <= double_array::max_leaf_entry) {
        nodes_[node].base = double_array::leaf | id;
        return;
      }
      std::uint32_t child = children_base(node) + label;
      if (is_fresh(node) || nodes_[child].check != double_array::check_of(node, label)) {
        child = add_child(node, keys, i, depth);
      }
      if (depth == word.size()) {
        nodes_[child].base = id;
        return;
      }
      path_.push_back(child);
      node = child;
    }
  }

  // Leaves the bare ids in the word ends of the copied slots.
  void drop_frequency_classes() { molan::drop_frequency_classes(nodes_); }

  large_nodes take() && { return std::move(nodes_); }

 private:
  // The label of the unit of a key at depth; 0 past its end, for the word's end.
  static std::uint32_t label_at(std::u16string_view key, std::size_t depth) {
    return depth < key.size() ? key[depth] + 1u : 0u;
  }

  // Copies the slots of nodes, their word ends without the classes from dropped_classes on: one
  // pass without branches, which the compiler vectorizes.
  void copy_dropping_classes(std::span<const trie_node> nodes, std::uint32_t dropped_classes) {
    const trie_node* __restrict from = nodes.data();
    trie_node* __restrict to = nodes_.data();
    const std::uint32_t first_dropped = dropped_classes << double_array::id_bits;
    for (std::size_t slot = 0; slot < nodes.size(); ++slot) {
      const std::uint32_t base = from[slot].base, check = from[slot].check;
      const bool dropped = check != double_array::free_slot &&
                           (check & double_array::word_end) != 0 && base >= first_dropped;
      to[slot] = {base & (dropped ? double_array::class_ids : UINT32_MAX), check};
    }
  }

  bool is_free(std::uint32_t slot) const {
    return slot >= nodes_.size() ||
           (nodes_[slot].check == double_array::free_slot && slot != double_array::root);
  }

  // Whether node has no children yet: a new node's base is 0, which no other node's is.
  bool is_fresh(std::uint32_t node) const {
    return node != double_array::root && nodes_[node].base == 0;
  }

  // Where the slots of node's children start.
  std::uint32_t children_base(std::uint32_t node) const {
    return nodes_[node].base & ~double_array::base_flags;
  }

  // Gives node, reached by the first depth units of keys[i], the child for the next one and
  // returns its slot. When the child's slot is taken, a family moves: the children of the node
  // whose child is there, when they are at most an eighth as many as node's and that node is
  // not on the key's path; otherwise node's, and then the children that the keys after keys[i]
  // will need there are given their slots at once, so that they move only once. A family that
  // moves leaves cache lines that its neighbours still fill and takes new ones past the copied
  // nodes; node's, which the new words' walks pass through, then lies among the new nodes below
  // it. With 20,000 user words, this cuts the cache misses that the words add to the route by
  // more than half against moving whichever family is smaller (a 1 MB cache simulated).
  std::uint32_t add_child(std::uint32_t node, std::span<const trie_key> keys, std::size_t i,
                          std::size_t depth) {
    std::uint32_t label = label_at(keys[i], depth);
    if (is_fresh(node)) {
      const std::uint32_t base = find_base({&label, 1});
      set_base(node, base);
      occupy(base + label, node, label);
      return base + label;
    }
    const std::uint32_t slot = children_base(node) + label;
    if (is_free(slot)) {
      occupy(slot, node, label);
      return slot;
    }
    const std::uint32_t other = nodes_[slot].check & ~double_array::word_end;
    const std::uint32_t other_label = slot - children_base(other);
    if (other_label <= model_format::trie_units &&
        nodes_[slot].check == double_array::check_of(other, other_label) &&
        child_counts_[other] > 0 && child_counts_[other] * 8 <= child_counts_[node] &&
        std::find(path_.begin(), path_.end(), other) == path_.end()) {
      needed_.clear();
      move_children(other);
      occupy(slot, node, label);
      return slot;
    }
    const std::u16string_view prefix = std::u16string_view(keys[i]).substr(0, depth);
    needed_.assign(1, label);
    for (std::size_t k = i + 1; k < keys.size() && keys[k].starts_with(prefix); ++k) {
      const std::uint32_t l = label_at(keys[k], depth);
      if (l != needed_.back() &&
          nodes_[children_base(node) + l].check != double_array::check_of(node, l)) {
        needed_.push_back(l);
      }
    }
    move_children(node);
    for (std::uint32_t l : needed_) occupy(children_base(node) + l, node, l);
    return children_base(node) + label;
  }

  // Moves the children of node to a base where the labels needed_ are free as well.
  void move_children(std::uint32_t node) {
    const std::uint32_t old_base = children_base(node);
    labels_.clear();
    moved_.clear();
    append_children(nodes_.data() + old_base, node, child_counts_[node], moved_);
    std::merge(moved_.begin(), moved_.end(), needed_.begin(), needed_.end(),
               std::back_inserter(labels_));
    const std::uint32_t base = find_base(labels_);
    set_base(node, base);
    for (std::uint32_t l : moved_) {
      const std::uint32_t from = old_base + l, to = base + l;
      take(to, {nodes_[from].base, double_array::check_of(node, l)}, child_counts_[from]);
      if (l != 0 && child_counts_[from] > 0) {
        trie_node* slots = nodes_.data() + children_base(from);
        grandchildren_.clear();
        append_children(slots, from, child_counts_[from], grandchildren_);
        for (std::uint32_t g : grandchildren_) slots[g].check = double_array::check_of(to, g);
      }
      nodes_[from] = {0, double_array::free_slot};
      child_counts_[from] = 0;
      if (from >= tail_) {
        taken_[(from - tail_) / 64] &= ~(std::uint64_t{1} << (from - tail_) % 64);
        first_free_ = std::min(first_free_, from);
      }
    }
  }

  // A base past the copied nodes where every label's slot is free: the first that puts the
  // first label on a free slot and fits, or after many tries one beyond every taken slot.
  // Sixty-four bases are tried at once, a bit each in the free bits of the labels' slots. The
  // tries reach across the added slots: a family placed beyond them all spreads its slots over
  // lines of its own, which are read only for it.
  std::uint32_t find_base(std::span<const std::uint32_t> labels) {
    constexpr int tries = 16384;
    const std::uint32_t first = labels.front();
    std::uint32_t slot = std::max(first_free_, tail_ + first);
    int tried = 0;
    for (;;) {
      const std::uint64_t candidates = free_bits(slot);  // for the first label
      std::uint64_t fits = candidates;
      for (std::size_t i = 1; i < labels.size() && fits != 0; ++i) {
        fits &= free_bits(slot + labels[i] - first);
      }
      if (tried == tries) {
        if (fits != 0) return slot + std::countr_zero(fits) - first;
        slot += 64;
        continue;
      }
      const std::uint64_t left = first_bits(candidates, tries - tried);
      if ((fits & left) != 0) return slot + std::countr_zero(fits & left) - first;
      tried += std::popcount(left);
      // After the last try, the highest bit of left, the search goes on past every taken slot.
      slot = tried < tries
                 ? slot + 64
                 : std::max<std::uint32_t>(slot + 64 - std::countl_zero(left), last_taken_ + 1);
    }
  }

  // The count lowest set bits of bits.
  static std::uint64_t first_bits(std::uint64_t bits, int count) {
    if (std::popcount(bits) <= count) return bits;
    std::uint64_t rest = bits;
    for (int i = 0; i < count; ++i) rest &= rest - 1;
    return bits & ~rest;
  }

  // Whether the slots from slot on, which must be tail_ or beyond, are free: a bit a slot,
  // sixty-four of them.
  std::uint64_t free_bits(std::uint32_t slot) const {
    const std::size_t word = (slot - tail_) / 64;
    const unsigned shift = (slot - tail_) % 64;
    const auto taken_word = [&](std::size_t w) { return w < taken_.size() ? taken_[w] : 0; };
    std::uint64_t taken = taken_word(word) >> shift;
    if (shift != 0) taken |= taken_word(word + 1) << (64 - shift);
    return ~taken;
  }

  // Moves node's children's slots to base; node keeps its has_word and leaf.
  void set_base(std::uint32_t node, std::uint32_t base) {
    const std::size_t size = std::size_t{base} + model_format::trie_margin + 1;
    if (nodes_.size() < size) {
      nodes_.resize(size, {0, double_array::free_slot});
      child_counts_.resize(size, 0);
    }
    nodes_[node].base = base | (nodes_[node].base & double_array::base_flags);
  }

  // Gives parent a new child by label at slot; by label 0, a word's end. Parent is a leaf
  // after it only when the word's end is its only child.
  void occupy(std::uint32_t slot, std::uint32_t parent, std::uint32_t label) {
    take(slot, {0, double_array::check_of(parent, label)}, 0);
    std::uint32_t& base = nodes_[parent].base;
    if (label == 0) base |= double_array::has_word;
    base = ++child_counts_[parent] == 1 && label == 0 ? base | double_array::leaf
                                                      : base & ~double_array::leaf;
  }

  void take(std::uint32_t slot, trie_node node, std::uint16_t child_count) {
    nodes_[slot] = node;
    child_counts_[slot] = child_count;
    last_taken_ = std::max(last_taken_, slot);
    if (slot >= tail_) mark_taken(slot);
    if (slot == first_free_) advance();
  }

  void advance() { first_free_ = next_free(first_free_); }

  void mark_taken(std::uint32_t slot) {
    const std::uint32_t i = slot - tail_;
    if (taken_.size() <= i / 64) taken_.resize(i / 64 + 1, 0);
    taken_[i / 64] |= std::uint64_t{1} << i % 64;
  }

  // The first free slot from slot on, which must be tail_ or beyond: what is_free tells, read
  // from taken_ sixty-four slots at a time.
  std::uint32_t next_free(std::uint32_t slot) const {
    std::size_t word = (slot - tail_) / 64;
    if (word >= taken_.size()) return slot;
    std::uint64_t free = ~taken_[word] & (~std::uint64_t{0} << (slot - tail_) % 64);
    while (free == 0) {
      if (++word == taken_.size()) return static_cast<std::uint32_t>(tail_ + word * 64);
      free = ~taken_[word];
    }
    return static_cast<std::uint32_t>(tail_ + word * 64 + std::countr_zero(free));
  }

  large_nodes nodes_;
  std::vector<std::uint16_t, large_allocator<std::uint16_t>> child_counts_;  // by slot
  std::uint32_t tail_;        // the first slot where moved and new nodes may go
  std::uint32_t first_free_;  // no free slot from tail_ lies before it
  // From tail_ on, a bit a slot, set where the slot is taken; the slots past it are free.
  std::vector<std::uint64_t> taken_;
  std::uint32_t last_taken_ = 0;
  std::vector<std::uint32_t> path_ = {double_array::root};  // the last word's nodes by depth
  std::vector<std::uint32_t> labels_;         // of the children of the node whose children move
  std::vector<std::uint32_t> moved_;          // of those that are there already
  std::vector<std::uint32_t> needed_;         // of those still to come, ascending
  std::vector<std::uint32_t> grandchildren_;  // of one of the children that move
};

}  // namespace

large_nodes add_words(const double_array& trie, std::span<const std::uint16_t> child_counts,
                      std::span<const trie_key> keys, std::span<const std::uint32_t> ids,
                      std::span<const std::uint16_t> classes, std::uint32_t dropped_classes) {
  std::size_t units = 0;
  for (const trie_key& key : keys) units += key.size();
  const bool classed = ids.empty() || std::size_t{*std::max_element(ids.begin(), ids.end())} + 1 <
                                          double_array::classed_words;
  // Each word moves the children of one node at most, a few slots, and adds one per unit.
  trie_editor editor(trie, child_counts,
                     classed ? dropped_classes : model_format::frequency_classes,
                     4 * units + model_format::trie_margin);
  if (!classed) editor.drop_frequency_classes();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::uint32_t frequency_class = classed && !classes.empty() ? classes[i] : 0;
    editor.insert(keys, i, ids[i] | frequency_class << double_array::id_bits);
  }
  return std::move(editor).take();
}

bool valid_nodes(std::span<const trie_node> nodes, std::uint32_t word_count, leaf_entries leaves) {
  if (nodes.size() <= model_format::trie_margin || nodes.size() > double_array::leaf) return false;
  const auto size = static_cast<std::uint32_t>(nodes.size());
  const std::uint32_t limit = size - model_format::trie_margin;
  // A slot that ends a word holds its id; every other slot may be a node, whose base is
  // stepped from and has leaf only beside has_word, or a leaf that holds its word's entry. Free
  // slots are never reached: no node is their check. The kinds of slots follow no pattern: one pass
  // without branches, in 32-bit lanes that the compiler vectorizes.
  const std::uint32_t id_mask = double_array::id_mask_for(word_count);
  const bool entries_allowed = leaves == leaf_entries::allowed;
  std::uint32_t marked = 0, word_ends = 0, faults = 0;
  for (const trie_node& node : nodes) {
    const bool free = node.check == double_array::free_slot;
    const bool ends = !free & ((node.check & double_array::word_end) != 0);
    const std::uint32_t flags = node.base & double_array::base_flags;
    const bool leaf_entry = !free & !ends & (flags == double_array::leaf);
    word_ends += ends;
    marked += !ends & ((flags & double_array::has_word) != 0);
    const bool entry = ends | leaf_entry;
    const std::uint32_t mask = entry ? id_mask & (leaf_entry ? ~double_array::leaf : UINT32_MAX)
                                     : ~double_array::base_flags;
    const std::uint32_t bound = entry ? word_count : limit;
    faults |= !(free | ((node.check & ~double_array::word_end) < size)) |
              ((node.base & mask) >= bound) | (leaf_entry & !entries_allowed);
  }
  return faults == 0 && marked == word_ends;
}

}  // namespace molan
