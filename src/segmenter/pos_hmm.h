// The part-of-speech HMM that cuts and tags runs of ideographs the dictionary does not
// cover: a Viterbi search over states (B, M, E or S of a word, with a tag) in which each
// character may take only the states the model allows it (among those the previous
// character's states lead to), and ties go to the greater state.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "segmenter/model.h"
#include "segmenter/search_index.h"

namespace molan {

// Runs the search, reusing its scratch space; one per thread.
class pos_hmm {
 public:
  explicit pos_hmm(const model& m) : index_(m.index()), hmm_(index_.hmm()) {}

  // The best state of every character of chars, which must all be ideographs of the
  // model's range. Valid until the next call.
  std::span<const state_id> best_states(std::span<const char32_t> chars);

 private:
  static constexpr std::size_t state_count = model_format::state_count;

  // A state reached at one character: its score and the state before it.
  struct cell {
    double score;
    state_id state;
    state_id from;
  };
  // The best way into a state: its score and the previous state.
  struct arrival {
    double score;
    state_id from;
  };

  double emit(state_id state, const model_format::han_char& c) const;
  void first_step(char32_t c);
  void next_step(char32_t c);
  void index_previous(std::size_t begin, std::size_t end);
  bool expected(state_id s) const { return (expected_[s / 64] >> (s % 64)) & 1; }
  arrival arrive(state_id to, double emit) const;
  void every_state_plainly(const model_format::han_char& info);

  const search_index& index_;
  const hmm_arrays& hmm_;
  std::vector<cell> cells_;          // the cells of every character, one after another
  std::vector<std::size_t> begins_;  // where each character's cells begin
  std::vector<state_id> best_;

  // Scratch of one step, about the previous character's cells [prev_begin_, prev_end_)
  // that lead anywhere (the live ones; all of them when none does):
  std::size_t prev_begin_ = 0, prev_end_ = 0;
  bool any_live_ = false;
  state_id greatest_live_ = 0;
  // The states that a live state leads to.
  std::array<std::uint64_t, state_count / 64> expected_{};
  // Where each live state's cell is, valid where its stamp is the step's.
  std::array<std::uint8_t, state_count> slot_;
  std::array<std::uint32_t, state_count> slot_stamp_{};
  std::uint32_t stamp_ = 0;
  // The live states that lead to the start of a word, best score first.
  std::size_t sorted_count_ = 0;
  std::array<double, state_count> sorted_scores_;
  std::array<state_id, state_count> sorted_states_;
};

}  // namespace molan
