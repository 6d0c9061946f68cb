#include "segmenter/pos_hmm.h"

#include <algorithm>
#include <limits>

namespace molan {
namespace {

using model_format::han_char;
using model_format::missing_emit;

constexpr double minus_infinity = -std::numeric_limits<double>::infinity();

// Whether (score, from) beats (best.score, best.from): a higher score, or an equal one
// from a greater state.
bool beats(double score, state_id from, const auto& best) {
  return score > best.score || (score == best.score && from > best.from);
}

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

// Indexes the previous character's cells [begin, end): where each live state is, the
// greatest of them, the states they lead to, and those that lead to the start of a word
// sorted by score.
void pos_hmm::index_previous(std::size_t begin, std::size_t end) {
  if (++stamp_ == 0) {
    slot_stamp_.fill(0);
    stamp_ = 1;
  }
  prev_begin_ = begin;
  prev_end_ = end;
  any_live_ = false;
  std::size_t sorted = 0;
  std::uint64_t e0 = 0, e1 = 0, e2 = 0, e3 = 0;
  for (std::size_t p = begin; p < end; ++p) {
    const cell& prev = cells_[p];
    if (!hmm_.states[prev.state].has_next) continue;
    any_live_ = true;
    const std::uint64_t* next = &hmm_.next_mask[prev.state * 4];
    e0 |= next[0], e1 |= next[1], e2 |= next[2], e3 |= next[3];
    greatest_live_ = prev.state;
    slot_[prev.state] = static_cast<std::uint8_t>(p - begin);
    slot_stamp_[prev.state] = stamp_;
    if (!index_.leads_to_many(prev.state)) continue;
    std::size_t k = sorted++;
    for (; k > 0 && sorted_scores_[k - 1] < prev.score; --k) {
      sorted_scores_[k] = sorted_scores_[k - 1];
      sorted_states_[k] = sorted_states_[k - 1];
    }
    sorted_scores_[k] = prev.score;
    sorted_states_[k] = prev.state;
  }
  sorted_count_ = sorted;
  expected_ = {e0, e1, e2, e3};
}

// The best way into state to, which a live previous state leads to, as (previous +
// transition) + emission. Starting from -inf and the greatest live state gives the rule
// for when every score is -inf: all tie, and the greatest state wins.
[[gnu::always_inline]] inline pos_hmm::arrival pos_hmm::arrive(state_id to, double emit) const {
  arrival best{minus_infinity, greatest_live_};
  const double* const trans = hmm_.trans.data();
  const std::span<const state_id> predecessors = index_.predecessors(to);
  if (predecessors.size() <= few_predecessors) {
    // Few states lead here (inside a word): try each that is live.
    for (const state_id from : predecessors) {
      if (slot_stamp_[from] != stamp_) continue;
      const double score =
          cells_[prev_begin_ + slot_[from]].score + trans[from * state_count + to] + emit;
      if (beats(score, from, best)) best = {score, from};
    }
    return best;
  }
  // Many states lead here (the start of a word): try the live states from the best score
  // down, and stop once even the best transition into this state could not reach the best
  // score so far (rounding is monotonic, so none after could tie it).
  const double bound = index_.best_trans_into(to);
  for (std::size_t k = 0; k < sorted_count_; ++k) {
    const double previous = sorted_scores_[k];
    if (previous + bound + emit < best.score) break;
    const state_id from = sorted_states_[k];
    const double score = previous + trans[from * state_count + to] + emit;
    if (beats(score, from, best)) best = {score, from};
  }
  return best;
}

// One character after the first. Its candidate states are those the model allows it that
// a live previous state leads to; failing those, every state a live previous state leads
// to; when no previous state leads anywhere, every state.
void pos_hmm::next_step(char32_t c) {
  const han_char& info = hmm_.han_chars[c - model_format::first_han];
  index_previous(begins_.back(), cells_.size());
  begins_.push_back(cells_.size());
  if (!any_live_) return every_state_plainly(info);
  for (std::size_t i = 0; i < info.states_count; ++i) {
    const state_id to = hmm_.char_states[info.states_begin + i];
    if (!expected(to)) continue;
    const arrival best = arrive(to, hmm_.char_state_emits[info.states_begin + i]);
    cells_.push_back({best.score, to, best.from});
  }
  if (cells_.size() > begins_.back()) return;
  for (std::size_t s = 0; s < state_count; ++s) {
    const auto to = static_cast<state_id>(s);
    if (!expected(to)) continue;
    const arrival best = arrive(to, emit(to, info));
    cells_.push_back({best.score, to, best.from});
  }
}

// Every state, scored against every previous state; only for when none of those leads
// anywhere. The greatest previous state wins when all scores are -inf.
void pos_hmm::every_state_plainly(const han_char& info) {
  for (std::size_t s = 0; s < state_count; ++s) {
    const auto to = static_cast<state_id>(s);
    const double e = emit(to, info);
    arrival best{minus_infinity, cells_[prev_end_ - 1].state};
    for (std::size_t p = prev_begin_; p < prev_end_; ++p) {
      const cell prev = cells_[p];
      const double score = prev.score + hmm_.trans[prev.state * state_count + to] + e;
      if (beats(score, prev.state, best)) best = {score, prev.state};
    }
    cells_.push_back({best.score, to, best.from});
  }
}

std::span<const state_id> pos_hmm::best_states(std::span<const char32_t> chars) {
  cells_.clear();
  begins_.clear();
  best_.resize(chars.size());
  if (chars.empty()) return {};
  first_step(chars[0]);
  for (std::size_t t = 1; t < chars.size(); ++t) next_step(chars[t]);

  // The best last state (the greater on ties; cells are in ascending order of state), then
  // back along the states each came from.
  const cell* last = &cells_[begins_.back()];
  for (std::size_t p = begins_.back(); p < cells_.size(); ++p) {
    if (cells_[p].score >= last->score) last = &cells_[p];
  }
  state_id state = last->state;
  for (std::size_t t = chars.size(); t-- > 1;) {
    best_[t] = state;
    const auto begin = cells_.begin() + static_cast<std::ptrdiff_t>(begins_[t]);
    const auto end = t + 1 < begins_.size()
                         ? cells_.begin() + static_cast<std::ptrdiff_t>(begins_[t + 1])
                         : cells_.end();
    state = std::find_if(begin, end, [&](const cell& c) { return c.state == state; })->from;
  }
  best_[0] = state;
  return best_;
}

}  // namespace molan
