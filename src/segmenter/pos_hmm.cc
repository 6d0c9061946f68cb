#include "segmenter/pos_hmm.h"

#include <algorithm>
#include <bit>

namespace molan {
namespace {

using model_format::han_char;
using model_format::state_count;

// The emission score of a character for a state the model does not list for it.
constexpr double missing_emit = -3.14e100;

}  // namespace

double pos_hmm::emit(state_id state, const han_char& c) const {
  const auto states = hmm_.emit_states.subspan(c.emits_begin, c.emits_count);
  const auto it = std::lower_bound(states.begin(), states.end(), state);
  if (it == states.end() || *it != state) return missing_emit;
  return hmm_.emit_values[c.emits_begin + (it - states.begin())];
}

void pos_hmm::first_step(char32_t c) {
  const han_char& info = hmm_.han_chars[c - model_format::first_han];
  begins_.push_back(cells_.size());
  if (info.states_count == 0) {
    for (std::size_t s = 0; s < state_count; ++s) {
      const auto state = static_cast<state_id>(s);
      cells_.push_back({hmm_.start[s] + emit(state, info), state, 0});
    }
    return;
  }
  for (std::size_t i = 0; i < info.states_count; ++i) {
    const state_id state = hmm_.char_states[info.states_begin + i];
    cells_.push_back({hmm_.start[state] + hmm_.char_state_emits[info.states_begin + i], state, 0});
  }
}

void pos_hmm::next_step(char32_t c) {
  const han_char& info = hmm_.han_chars[c - model_format::first_han];
  const std::size_t prev_begin = begins_.back();
  const std::size_t prev_end = cells_.size();

  // The states that may follow one of the previous character's states.
  std::uint64_t expected[state_count / 64] = {};
  bool any_prev = false;
  for (std::size_t p = prev_begin; p < prev_end; ++p) {
    const state_id from = cells_[p].state;
    if (!hmm_.states[from].has_next) continue;
    any_prev = true;
    for (std::size_t w = 0; w < state_count / 64; ++w) expected[w] |= hmm_.next_mask[from * 4 + w];
  }
  const auto is_expected = [&](state_id s) { return (expected[s / 64] >> (s % 64)) & 1; };

  // This character's own states that may follow; failing those, every state that may
  // follow; failing those, every state.
  candidates_.clear();
  candidate_emits_.clear();
  for (std::size_t i = 0; i < info.states_count; ++i) {
    const state_id s = hmm_.char_states[info.states_begin + i];
    if (!is_expected(s)) continue;
    candidates_.push_back(s);
    candidate_emits_.push_back(hmm_.char_state_emits[info.states_begin + i]);
  }
  if (candidates_.empty()) {
    const bool none_expected = std::none_of(std::begin(expected), std::end(expected),
                                            [](std::uint64_t w) { return w != 0; });
    for (std::size_t s = 0; s < state_count; ++s) {
      const auto state = static_cast<state_id>(s);
      if (!none_expected && !is_expected(state)) continue;
      candidates_.push_back(state);
      candidate_emits_.push_back(emit(state, info));
    }
  }

  begins_.push_back(prev_end);
  for (std::size_t i = 0; i < candidates_.size(); ++i) {
    const state_id to = candidates_[i];
    const double e = candidate_emits_[i];
    bool found = false;
    double best = 0;
    state_id best_from = 0;
    for (std::size_t p = prev_begin; p < prev_end; ++p) {
      const cell& prev = cells_[p];
      if (any_prev && !hmm_.states[prev.state].has_next) continue;
      // Summed in this order: (previous score + transition) + emission.
      const double score = prev.score + hmm_.trans[prev.state * state_count + to] + e;
      if (!found || score > best || (score == best && prev.state > best_from)) {
        found = true;
        best = score;
        best_from = prev.state;
      }
    }
    cells_.push_back({best, to, best_from});
  }
}

std::span<const state_id> pos_hmm::best_states(std::span<const char32_t> chars) {
  cells_.clear();
  begins_.clear();
  best_.resize(chars.size());
  if (chars.empty()) return {};
  first_step(chars[0]);
  for (std::size_t t = 1; t < chars.size(); ++t) next_step(chars[t]);

  // The best last state, then back along the states each came from.
  const cell* last = nullptr;
  for (std::size_t p = begins_.back(); p < cells_.size(); ++p) {
    const cell& c = cells_[p];
    if (!last || c.score > last->score || (c.score == last->score && c.state > last->state)) {
      last = &c;
    }
  }
  state_id state = last->state;
  for (std::size_t t = chars.size(); t-- > 0;) {
    best_[t] = state;
    if (t == 0) break;
    const auto begin = cells_.begin() + static_cast<std::ptrdiff_t>(begins_[t]);
    const auto end = t + 1 < begins_.size()
                         ? cells_.begin() + static_cast<std::ptrdiff_t>(begins_[t + 1])
                         : cells_.end();
    state = std::find_if(begin, end, [&](const cell& c) { return c.state == state; })->from;
  }
  return best_;
}

}  // namespace molan
