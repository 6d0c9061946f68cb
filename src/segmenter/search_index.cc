/*
 * Derives, once per model, the tables that the route and the tagging HMM search with.
 * index_transitions turns the transition matrix into per-state predecessor lists in one flat array
 * with begin offsets, and hmm_steps is then built from the finished index. index_han_entries gives
 * each ideograph its first trie node and its own word. The copying constructor keeps the base's
 * transition tables and hmm_steps pointer, and redoes only the ideograph tables.
 */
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
  // Built only after index_transitions, so the index it is given already holds the predecessor
  // tables.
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
  // The leading 0 lets state a's list run from begins[a] to begins[a + 1]. For example,
  // predecessors {1, 2} for state 0 and {0} for state 1 give begins 0, 2, 3.
  predecessor_begins_.push_back(0);
  for (std::size_t a = 0; a < state_count; ++a) {
    for (std::size_t b = 0; b < state_count; ++b) {
      // A -inf score means no transition, so a state that no transition reaches keeps -inf as its
      // best score.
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
  for (char32_t c = first_han; c <= last_han; ++c) {
    const std::uint32_t node = m.search_step(double_array::root, c);
    const bool leads_on = node != double_array::no_node && !m.search_trie().is_leaf(node);
    han_entry& entry = han_entries_[c - first_han];
    // Each entry is reset because the copying constructor starts from the base's entries, which
    // resize leaves in place.
    entry = {double_array::no_node, 0, double_array::no_word, 0};
    if (leads_on) {
      entry.node = node;
      entry.children = m.search_trie().children_base(node);
    }
    const std::uint32_t id =
        node == double_array::no_node ? double_array::no_word : m.search_word_at(node);
    han_words_[c - first_han] = id;
    // A word of frequency 0 is still recorded in han_words_, but it stays off the route with
    // no_word and score 0.
    if (id != double_array::no_word && m.frequency(id) > 0) {
      entry.route_word = id;
      entry.score = m.log_frequency(id) - m.log_total();
    }
  }
}

}  // namespace molan
