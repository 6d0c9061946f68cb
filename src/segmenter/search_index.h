// What the dictionary route and the part-of-speech HMM search through: the HMM's arrays
// as the model file holds them, and tables derived from them and from the trie once when
// the model is loaded. Immutable once built; shared by every thread that cuts with the model.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "segmenter/double_array.h"
#include "segmenter/model_format.h"

namespace molan {

class model;
struct hmm_steps;
using model_format::state_id;

// Views of the HMM's arrays in a model file (see model_format.h for their meaning).
struct hmm_arrays {
  std::span<const model_format::state_info> states;
  std::span<const double> start;             // by state
  std::span<const double> trans;             // [from * state_count + to]; -inf: no transition
  std::span<const std::uint64_t> next_mask;  // [from * 4 + word]: the states after from
  std::span<const model_format::han_char> han_chars;
  std::span<const state_id> char_states;
  std::span<const double> char_state_emits;
  std::span<const state_id> emit_states;
  std::span<const double> emit_values;
};

// What the dictionary holds for one ideograph of the model's range (see
// model_format::first_han): the node it leads to from the root of the trie of model::find_word
// and where that node's children are, so that the route's next step reads one slot of the trie,
// and the word it is (an id of model::find_word) when that may be cut out of a text.
struct han_entry {
  std::uint32_t node;        // or double_array::no_node, also where no longer word starts with it
  std::uint32_t children;    // double_array::children_base of node, when node is one
  std::uint32_t route_word;  // or double_array::no_word
  double score;              // of route_word: log(frequency) - log_total
};

// States with at most this many predecessors are searched through their predecessors; the
// others through the previous states in descending order of score.
inline constexpr std::size_t few_predecessors = 4;

class search_index {
 public:
  // Indexes the HMM's arrays and the ideographs of the dictionary of m. The arrays must have
  // passed the model's checks and outlive the index.
  search_index(const hmm_arrays& hmm, const model& m);
  // The index of base with the ideographs of m's dictionary indexed anew, for a dictionary
  // that user words changed.
  search_index(const search_index& base, const model& m);

  const hmm_arrays& hmm() const { return hmm_; }
  // The entry of an ideograph of the model's range.
  const han_entry& han(char32_t c) const { return han_entries_[c - model_format::first_han]; }
  // The word an ideograph of the model's range is by itself (an id of model::find_word,
  // whatever its frequency), or double_array::no_word.
  std::uint32_t han_word(char32_t c) const { return han_words_[c - model_format::first_han]; }
  // The states that have a transition to state to, ascending.
  std::span<const state_id> predecessors(state_id to) const {
    return std::span(predecessors_)
        .subspan(predecessor_begins_[to], predecessor_begins_[to + 1] - predecessor_begins_[to]);
  }
  // The greatest transition score into a state; -inf for none.
  double best_trans_into(state_id to) const { return best_trans_into_[to]; }
  // Whether a state has a transition to a state with more than few_predecessors
  // predecessors (the start of a word).
  bool leads_to_many(state_id from) const { return leads_to_many_[from]; }
  // The transitions as the tagging HMM's search reads them at each step (hmm_steps.h).
  const hmm_steps& steps() const { return *steps_; }

 private:
  void index_transitions();
  void index_han_entries(const model& m);

  hmm_arrays hmm_;
  // predecessors(s) is predecessors_[predecessor_begins_[s] .. predecessor_begins_[s + 1]).
  std::vector<state_id> predecessors_;
  std::vector<std::uint32_t> predecessor_begins_;
  std::vector<double> best_trans_into_;
  std::vector<std::uint8_t> leads_to_many_;
  std::shared_ptr<const hmm_steps> steps_;  // shared with the indexes made from this one
  std::vector<han_entry> han_entries_;
  std::vector<std::uint32_t> han_words_;
};

}  // namespace molan
