#include "segmenter/search_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "segmenter/hmm_steps.h"
#include "segmenter/model.h"

namespace molan {

using namespace model_format;

search_index::search_index(const hmm_arrays& hmm, const model& m) : hmm_(hmm) {
  index_transitions();
  steps_ = std::make_shared<const hmm_steps>(*this);
  index_han_entries(m);
}

search_index::search_index(const search_index& base, const model& m) : search_index(base) {
  index_han_entries(m);
}

void search_index::index_transitions() {
  const auto trans = [&](std::size_t from, std::size_t to) {
    return hmm_.trans[from * state_count + to];
  };
  best_trans_into_.assign(state_count, -std::numeric_limits<double>::infinity());
  predecessor_begins_.push_back(0);
  for (std::size_t a = 0; a < state_count; ++a) {
    for (std::size_t b = 0; b < state_count; ++b) {
      if (std::isfinite(trans(b, a))) {
        predecessors_.push_back(static_cast<state_id>(b));
        best_trans_into_[a] = std::max(best_trans_into_[a], trans(b, a));
      }
    }
    predecessor_begins_.push_back(static_cast<std::uint32_t>(predecessors_.size()));
  }
  leads_to_many_.assign(state_count, 0);
  for (std::size_t from = 0; from < state_count; ++from) {
    for (std::size_t to = 0; to < state_count; ++to) {
      const std::size_t preds = predecessor_begins_[to + 1] - predecessor_begins_[to];
      if (std::isfinite(trans(from, to)) && preds > few_predecessors) leads_to_many_[from] = 1;
    }
  }
}

void search_index::index_han_entries(const model& m) {
  han_entries_.resize(han_count);
  han_words_.resize(han_count);
  const double_array& trie = m.user_words() ? m.user_words()->trie() : m.trie();
  // The character of each node that an ideograph leads to from the root.
  constexpr std::uint16_t no_han = UINT16_MAX;
  std::vector<std::uint16_t> han_of(trie.size(), no_han);
  for (char32_t c = first_han; c <= last_han; ++c) {
    const std::uint32_t node = m.search_step(double_array::root, c);
    han_entry& entry = han_entries_[c - first_han];
    entry = {node, double_array::no_word, 0, {}};
    if (node != double_array::no_node) han_of[node] = static_cast<std::uint16_t>(c - first_han);
    const std::uint32_t id =
        node == double_array::no_node ? double_array::no_word : m.search_word_at(node);
    han_words_[c - first_han] = id;
    if (id != double_array::no_word && m.frequency(id) > 0) {
      entry.route_word = id;
      entry.score = m.log_frequency(id) - m.log_total();
    }
  }
  // Each slot below an ideograph's node is a character of one unit or the first unit of one
  // of two (a code of no character then); each slot below such a first unit, the second.
  // Slots below the node of a word of two characters whose second takes one unit add codes of
  // no character too, which only let more through.
  const auto unit_below = [&](std::uint32_t slot, std::uint32_t parent) {
    return slot - trie.children_base(parent) - 1;
  };
  const auto add = [&](std::uint16_t han, std::uint32_t code) {
    const unsigned bit = han_entry::follower_bit(code);
    han_entries_[han].followers[bit / 64] |= std::uint64_t{1} << (bit % 64);
  };
  for (std::uint32_t slot = 0; slot < trie.size(); ++slot) {
    const std::uint32_t parent = trie.check(slot);
    // Free slots and word ends have the bit word_end.
    if ((parent & double_array::word_end) != 0) continue;
    if (han_of[parent] != no_han) {
      add(han_of[parent], unit_below(slot, parent) | trie_alphabet::no_unit << 16);
      continue;
    }
    const std::uint32_t grandparent = trie.check(parent);
    if (parent == double_array::root || (grandparent & double_array::word_end) != 0 ||
        han_of[grandparent] == no_han) {
      continue;
    }
    add(han_of[grandparent], unit_below(parent, grandparent) | unit_below(slot, parent) << 16);
  }
}

}  // namespace molan
