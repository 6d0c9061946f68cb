// The tagging HMM's transitions laid out as its search reads them at each step (see
// pos_hmm.h): they depend on the model alone, so they are built once with the model's search
// index and read by every search with that model.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "segmenter/model_format.h"
#include "segmenter/search_index.h"

namespace molan {

struct hmm_steps {
  static constexpr std::size_t state_count = model_format::state_count;

  // Lays out the transitions of index's HMM.
  explicit hmm_steps(const search_index& index);

  // The transitions into each state, copied out of the full table so that a step reads a
  // few cache lines: into_states and into_trans from into_begins[to] to into_begins[to + 1]
  // are the states that lead to state to, ascending, and their scores.
  std::vector<std::uint32_t> into_begins;
  std::vector<state_id> into_states;
  std::vector<double> into_trans;
  // The same for the states with few predecessors, few_predecessors to each state, the
  // missing ones as the state none_live (whose score in a search is always -inf) with 0:
  // the predecessors of to are into_few_states[to * few_predecessors + q] for q below
  // most_few, the most any state has.
  static constexpr std::int32_t none_live = state_count;
  std::vector<std::int32_t> into_few_states;
  std::vector<double> into_few_trans;
  std::size_t most_few = 0;
  // The transitions from the states that lead to the start of a word into the states with
  // many predecessors: start_trans[start_row[to] * leaders + leader_column[from]].
  std::array<std::uint8_t, state_count> start_row{}, leader_column{};
  std::array<std::int32_t, state_count> start_offset{};            // start_row[to] * leaders
  std::array<std::uint8_t, state_count> starts_word{};             // has many predecessors
  std::array<std::uint64_t, state_count / 64> starts_word_bits{};  // the same as bits
  std::size_t leaders = 0;
  std::vector<double> start_trans;
  // What each state is, for indexing the previous character's cells: whether it leads to
  // the start of a word, and whether it leads anywhere.
  static constexpr std::uint8_t leads_to_start = 1, leads_on = 2;
  std::array<std::uint8_t, state_count> state_kind{};
};

}  // namespace molan
