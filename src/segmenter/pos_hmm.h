// The part-of-speech HMM that cuts and tags runs of ideographs the dictionary does not
// cover: a Viterbi search over states (B, M, E or S of a word, with a tag) in which each
// character may take only the states the model allows it, and ties go to the greater state.
#pragma once

#include <span>
#include <vector>

#include "segmenter/model.h"

namespace molan {

// Runs the search, reusing its scratch space; one per thread.
class pos_hmm {
 public:
  explicit pos_hmm(const model& m) : hmm_(m.hmm()) {}

  // The best state of every character of chars, which must all be ideographs of the
  // model's range. Valid until the next call.
  std::span<const state_id> best_states(std::span<const char32_t> chars);

 private:
  // A state reached at one character: its score and the state before it.
  struct cell {
    double score;
    state_id state;
    state_id from;
  };

  double emit(state_id state, const model_format::han_char& c) const;
  void first_step(char32_t c);
  void next_step(char32_t c);

  const hmm_tables& hmm_;
  std::vector<cell> cells_;          // the cells of every character, one after another
  std::vector<std::size_t> begins_;  // where each character's cells begin
  std::vector<state_id> candidates_;
  std::vector<double> candidate_emits_;
  std::vector<state_id> best_;
};

}  // namespace molan
