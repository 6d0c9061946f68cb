// The part-of-speech HMM that cuts and tags runs of ideographs the dictionary does not
// cover: a Viterbi search over states (B, M, E or S of a word, with a tag) in which each
// character may take only the states the model allows it (among those the previous
// character's states lead to), and ties go to the greater state.
//
// A character's best state is fixed as soon as every state still reachable at the newest
// character comes back through one state of it: the search hands out those states as it
// goes and keeps only the characters since, so its memory does not grow with the run.
//
// Texts give the HMM the same short runs again and again (names, rare words): the states of
// short runs are remembered and handed out again without a search.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "absl/functional/function_ref.h"
#include "segmenter/hmm_steps.h"
#include "segmenter/model.h"
#include "segmenter/search_index.h"

namespace molan {

// Receives the best state of each character of a run, in order.
using state_sink = absl::FunctionRef<void(state_id)>;

// Runs the search, reusing its scratch space; one per thread.
class pos_hmm {
 public:
  // Which instructions the search may use: the widest the processor has, or plain ones only
  // (the same results, more slowly; for tests of that path).
  enum class instructions { widest, plain };

  // The most text it is sized for: the table of remembered runs is as large as for this
  // much text or more.
  static constexpr std::size_t whole_table = std::size_t{1} << 20;

  // For about text_bytes bytes of text to cut, which sizes the table of remembered runs: a
  // short text has few runs, and a small table keeps them in the processor's caches.
  explicit pos_hmm(const model& m, instructions use = instructions::widest,
                   std::size_t text_bytes = whole_table);

  // Hands sink the best state of every character of text, UTF-8 whose characters must all
  // be ideographs of the model's range, in order and as soon as each is fixed.
  void best_states(std::string_view text, state_sink sink);

 private:
  static constexpr std::size_t state_count = model_format::state_count;

  // A state reached at one character: its score and the state before it.
  struct cell {
    cell() {}  // left unset, to be written whole
    cell(double score, state_id state, state_id from) : score(score), state(state), from(from) {}
    double score;
    state_id state;
    state_id from;
  };
  // The best way into a state: its score and the previous state.
  struct arrival {
    double score;
    state_id from;
  };

  // Where each state of a character came from, by state; set only for the states it has.
  struct row {
    row() {}  // left unset: only the character's states are written and read
    state_id operator[](std::size_t state) const { return from[state]; }
    std::array<state_id, state_count> from;
  };
  // count characters in a row with the same row.
  struct row_run {
    std::uint32_t row;
    std::uint32_t count;
  };

  // The search itself, for runs not remembered.
  void search(std::string_view text, state_sink sink);
  double emit(state_id state, const model_format::han_char& c) const;
  // Ask for the model's record of the character of text at at, or its states and their
  // emissions, then move at past it; so many characters ahead of the steps.
  static constexpr int records_ahead = 4, states_ahead = 1;
  void fetch_char(std::string_view text, std::size_t& at) const;
  void fetch_states(std::string_view text, std::size_t& at) const;
  void first_step(char32_t c);
  void next_step(char32_t c);
  void index_previous();
  bool expected(state_id s) const { return (expected_[s / 64] >> (s % 64)) & 1; }
  arrival arrive(state_id to, double emit) const;
  arrival arrive_from_few(state_id to, double emit) const;
  arrival arrive_from_leading(const double* trans, double emit) const;
  // States of a character to find the best ways into, to[k] with emission emits[k]: their
  // scores and previous states go to scores[k] and from[k], and their cells to slot[k]. The
  // arrays have room for eight entries past count, for vectors of lanes that run past it.
  struct picked_states {
    std::size_t count = 0;
    std::array<state_id, model_format::state_count + 8> to;
    std::array<double, model_format::state_count + 8> emits, scores;
    std::array<state_id, model_format::state_count + 8> from;
    std::array<std::uint8_t, model_format::state_count + 8> slot;  // where its cell goes
  };
  // Picks the states of a character that a live state leads to, in ascending order: those
  // that start a word into starts, the others into insides, with the place of each among
  // all of them in slot. Returns how many there are; where there is AVX2, told 32 states at
  // a time and packed eight at a time, or with AVX-512, 32 at a time.
  std::size_t pick_states(const model_format::han_char& info, picked_states& starts,
                          picked_states& insides) const;
  std::size_t pick_states_one_by_one(const model_format::han_char& info, picked_states& starts,
                                     picked_states& insides) const;
  std::size_t pick_states_avx2(const model_format::han_char& info, picked_states& starts,
                               picked_states& insides) const;
  std::size_t pick_states_avx512(const model_format::han_char& info, picked_states& starts,
                                 picked_states& insides) const;
  // The best ways into states that start a word; eight states at a time where there is AVX2.
  void arrive_at_starts(picked_states& picked) const;
  void arrive_at_starts_one_by_one(picked_states& picked) const;
  void arrive_at_starts_avx2(picked_states& picked) const;
  // The best ways into states that few states lead to (inside a word); four states at a time
  // where there is AVX2.
  void arrive_inside_words(picked_states& picked) const;
  void arrive_inside_words_avx2(picked_states& picked) const;
  void sort_leading();
  arrival arrive_by_score(state_id to, double emit) const;
  void every_state_plainly(const model_format::han_char& info);
  void keep_row();
  template <typename Visit>
  void walk_back(Visit visit) const;
  void hand_out_fixed(state_sink sink);
  void hand_out_path(std::size_t step, state_id state, state_sink sink);
  void forget_rows();

  const search_index& index_;
  const hmm_arrays& hmm_;
  // The transitions as each step reads them, shared by every search with the model.
  const hmm_steps& steps_;
  static constexpr std::int32_t none_live = hmm_steps::none_live;
  static constexpr std::uint8_t leads_to_start = hmm_steps::leads_to_start;
  // A run of up to 7 ideographs and its best states, in 29 bytes.
  struct remembered_run {
    std::uint8_t bytes = 0;  // the size of text; 0 for no run
    std::array<char, 21> text;
    std::array<state_id, 7> states;
  };
  // The two runs of a hash, the latest first, in one cache line.
  struct alignas(64) remembered_pair {
    std::array<remembered_run, 2> runs;
  };
  // Pairs by a hash of their runs' text, 2^remembered_bits_ of them, in memory from calloc
  // (a run of size 0 is none), so that the system maps only the pages that runs fill, and a
  // short text touches few.
  struct free_memory {
    void operator()(void* p) const { std::free(p); }
  };
  int remembered_bits_;
  std::unique_ptr<void, free_memory> remembered_memory_;
  remembered_pair* remembered_;
  std::vector<cell> prev_, cur_;  // the cells of the previous and the newest character
  // The characters of the run are numbered from 0; newest_ is the latest one, and those
  // before handed_ are handed out. The runs of rows are those of the characters from
  // handed_ + 1 to newest_, in order.
  std::size_t newest_ = 0, handed_ = 0;
  std::vector<row> rows_;
  std::vector<row_run> runs_;
  std::vector<state_id> path_;  // scratch for handing out states in order

  // Scratch of one step, about the previous character's cells that lead anywhere (the live
  // ones; all of them when none does):
  bool any_live_ = false;
  state_id greatest_live_ = 0;
  // The states that a live state leads to.
  std::array<std::uint64_t, state_count / 64> expected_{};
  // The score of each previous state by state, -inf for the others (only those of live
  // states are read; the scored ones are those of cur_ until the next step resets them).
  // live_score_[none_live] is -inf.
  std::array<double, state_count + 1> live_score_;
  // The live states that lead to the start of a word, ascending: their scores, their
  // leader_column, and the states themselves (as doubles, to be picked with the scores).
  static constexpr std::size_t lanes = 4;
  std::size_t leading_count_ = 0;
  std::array<double, state_count> leading_scores_;
  std::array<std::int32_t, state_count> leading_columns_;
  std::array<double, state_count> leading_states_;
  // With more of them than this (after a character that may take any state), they are also
  // sorted by score, best first and, among equal scores, greatest state first; and where the
  // run of entries with the same score ends. They are then tried from the best score down,
  // until no other can win.
  static constexpr std::size_t sorted_from = 16;
  std::array<double, state_count> sorted_scores_;
  std::array<state_id, state_count> sorted_states_;
  std::array<std::uint8_t, state_count> sorted_columns_;  // their leader_column
  std::array<std::uint16_t, state_count> same_score_end_;
  // Whether the processor has AVX2, for trying four states at once, and the AVX-512 that
  // packs 32 bytes at once.
  bool avx2_ = false, avx512_ = false;
};

}  // namespace molan
