#include "segmenter/search_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "segmenter/model.h"

namespace molan {

using namespace model_format;

search_index::search_index(const hmm_arrays& hmm, const model& m) : hmm_(hmm) {
  index_transitions();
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
  lay_out_steps();
}

void search_index::lay_out_steps() {
  hmm_step_tables& t = step_tables_;
  std::vector<state_id> starts;
  for (std::size_t s = 0; s < state_count; ++s) {
    const auto state = static_cast<state_id>(s);
    if (hmm_.states[s].has_next) t.state_kind[s] |= t.leads_on;
    if (leads_to_many(state)) {
      t.state_kind[s] |= t.leads_to_start;
      t.leader_column[s] = static_cast<std::uint8_t>(t.leaders++);
    }
    if (predecessors(state).size() > few_predecessors) {
      t.starts_word[s] = 1;
      t.starts_word_bits[s / 64] |= std::uint64_t{1} << (s % 64);
      t.start_row[s] = static_cast<std::uint8_t>(starts.size());
      starts.push_back(state);
    }
  }
  t.into_begins.push_back(0);
  for (std::size_t to = 0; to < state_count; ++to) {
    for (const state_id from : predecessors(static_cast<state_id>(to))) {
      t.into_states.push_back(from);
      t.into_trans.push_back(hmm_.trans[from * state_count + to]);
    }
    t.into_begins.push_back(static_cast<std::uint32_t>(t.into_states.size()));
  }
  t.start_trans.resize(starts.size() * t.leaders);
  for (const state_id to : starts) {
    t.start_offset[to] = static_cast<std::int32_t>(t.start_row[to] * t.leaders);
  }
  for (const state_id to : starts) {
    for (std::size_t from = 0; from < state_count; ++from) {
      if ((t.state_kind[from] & t.leads_to_start) == 0) continue;
      t.start_trans[t.start_row[to] * t.leaders + t.leader_column[from]] =
          hmm_.trans[from * state_count + to];
    }
  }
  t.into_few_states.assign(state_count * few_predecessors, t.none_live);
  t.into_few_trans.assign(state_count * few_predecessors, 0);
  for (std::size_t to = 0; to < state_count; ++to) {
    const std::size_t count = t.into_begins[to + 1] - t.into_begins[to];
    if (count > few_predecessors) continue;
    t.most_few = std::max(t.most_few, count);
    for (std::size_t q = 0; q < count; ++q) {
      t.into_few_states[to * few_predecessors + q] = t.into_states[t.into_begins[to] + q];
      t.into_few_trans[to * few_predecessors + q] = t.into_trans[t.into_begins[to] + q];
    }
  }
}

void search_index::index_han_entries(const model& m) {
  han_entries_.resize(han_count);
  han_words_.resize(han_count);
  for (char32_t c = first_han; c <= last_han; ++c) {
    const std::uint32_t node = m.search_step(double_array::root, c);
    han_entry& entry = han_entries_[c - first_han];
    entry = {node, double_array::no_word, 0};
    const std::uint32_t id =
        node == double_array::no_node ? double_array::no_word : m.search_word_at(node);
    han_words_[c - first_han] = id;
    if (id != double_array::no_word && m.frequency(id) > 0) {
      entry.route_word = id;
      entry.score = m.log_frequency(id) - m.log_total();
    }
  }
}

}  // namespace molan
