/*
 * Builds the step tables from the index's HMM in four passes over the states. It marks each
 * state's kind, numbers the leaders and the states with many predecessors, and copies each state's
 * incoming transitions into one flat list. From that list it fills a dense table from leaders into
 * the many-predecessor states, and pads the few-predecessor lists into fixed rows.
 */
#include "segmenter/hmm_steps.h"

#include <algorithm>

namespace molan {

hmm_steps::hmm_steps(const search_index& index) {
  const hmm_arrays& hmm = index.hmm();
  std::vector<state_id> starts;
  for (std::size_t s = 0; s < state_count; ++s) {
    const auto state = static_cast<state_id>(s);
    if (hmm.states[s].has_next) state_kind[s] |= leads_on;
    if (index.leads_to_many(state)) {
      state_kind[s] |= leads_to_start;
      leader_column[s] = static_cast<std::uint8_t>(leaders++);
    }
    if (index.predecessors(state).size() > few_predecessors) {
      starts_word[s] = 1;
      // Bit s % 64 of word s / 64: state 70 sets bit 6 of word 1.
      starts_word_bits[s / 64] |= std::uint64_t{1} << (s % 64);
      start_row[s] = static_cast<std::uint8_t>(starts.size());
      starts.push_back(state);
    }
  }
  into_begins.push_back(0);
  for (std::size_t to = 0; to < state_count; ++to) {
    for (const state_id from : index.predecessors(static_cast<state_id>(to))) {
      into_states.push_back(from);
      into_trans.push_back(hmm.trans[from * state_count + to]);
    }
    into_begins.push_back(static_cast<std::uint32_t>(into_states.size()));
  }
  // One row per many-predecessor state, one column per leader; transitions from states that are
  // not leaders are left out.
  start_trans.resize(starts.size() * leaders);
  for (const state_id to : starts) {
    start_offset[to] = static_cast<std::int32_t>(start_row[to] * leaders);
  }
  for (const state_id to : starts) {
    for (std::size_t from = 0; from < state_count; ++from) {
      if ((state_kind[from] & leads_to_start) == 0) continue;
      start_trans[start_row[to] * leaders + leader_column[from]] =
          hmm.trans[from * state_count + to];
    }
  }
  into_few_states.assign(state_count * few_predecessors, none_live);
  into_few_trans.assign(state_count * few_predecessors, 0);
  for (std::size_t to = 0; to < state_count; ++to) {
    const std::size_t count = into_begins[to + 1] - into_begins[to];
    // States with many predecessors are read through start_trans instead, so their rows stay
    // none_live with 0.
    if (count > few_predecessors) continue;
    most_few = std::max(most_few, count);
    for (std::size_t q = 0; q < count; ++q) {
      into_few_states[to * few_predecessors + q] = into_states[into_begins[to] + q];
      into_few_trans[to * few_predecessors + q] = into_trans[into_begins[to] + q];
    }
  }
}

}  // namespace molan
