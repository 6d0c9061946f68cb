// The segmenter's model: the dictionary as a trie with a record per word, the tag names and
// the part-of-speech HMM, read from one memory-mapped file that is checked once on load.
// Immutable after loading: one model serves any number of threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "segmenter/double_array.h"
#include "segmenter/model_format.h"

namespace molan {

// The model file is missing, unreadable, truncated, corrupt or of another version.
class model_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using tag_id = std::uint8_t;
using state_id = std::uint8_t;

// Views of the HMM's arrays (see model_format.h for their meaning).
// States with at most this many predecessors are searched through their predecessors; the
// others through the previous states in descending order of score.
inline constexpr std::size_t few_predecessors = 4;

struct hmm_tables {
  std::span<const model_format::state_info> states;
  std::span<const double> start;             // by state
  std::span<const double> trans;             // [from * state_count + to]; -inf: no transition
  std::span<const std::uint64_t> next_mask;  // [from * 4 + word]: the states after from
  std::span<const model_format::han_char> han_chars;
  std::span<const state_id> char_states;
  std::span<const double> char_state_emits;
  std::span<const state_id> emit_states;
  std::span<const double> emit_values;
  // The states that have a transition to each state s, ascending:
  // predecessors[predecessor_begins[s] .. predecessor_begins[s + 1]).
  std::span<const state_id> predecessors;
  std::span<const std::uint32_t> predecessor_begins;
  // The greatest transition score into each state; -inf for none.
  std::span<const double> best_trans_into;
  // Whether a state has a transition to a state with more than few_predecessors
  // predecessors (the start of a word), by state.
  std::span<const std::uint8_t> leads_to_many;
};

class model {
 public:
  // Maps and checks the model file at path. Throws model_error naming the file and the fault.
  static model load(const std::filesystem::path& path);
  // Checks and keeps a model file's bytes held in memory. Throws model_error.
  static model from_bytes(std::string bytes);
  // The model file installed beside the running program.
  static std::filesystem::path default_path();

  model(model&& other) noexcept;
  model& operator=(model&& other) noexcept;
  ~model();

  // The dictionary: word ids by UTF-8 text.
  const double_array& trie() const { return trie_; }
  // What the trie holds for one ideograph of the model's range (see model_format::first_han):
  // the node its UTF-8 bytes reach, and the word it is when that may be cut out of a text.
  struct han_entry {
    std::uint32_t node;        // or double_array::no_node
    std::uint32_t route_word;  // or double_array::no_word
    double log_frequency;      // of route_word
  };
  const han_entry& han(char32_t c) const { return han_entries_[c - model_format::first_han]; }
  // What the dictionary says of the word with id.
  const model_format::word_info& word(std::uint32_t id) const { return words_[id]; }
  std::size_t word_count() const { return words_.size(); }
  // log(0 + 1) - log_total: the score of a character that is no word of the dictionary.
  double unknown_log_frequency() const { return -log_total_; }

  // The text of a tag; views stay valid while the model lives.
  std::string_view tag_name(tag_id tag) const;
  std::size_t tag_count() const { return tags_.size(); }
  // The tags of unknown characters, of numbers and of Latin words.
  tag_id tag_x() const { return tag_x_; }
  tag_id tag_m() const { return tag_m_; }
  tag_id tag_eng() const { return tag_eng_; }

  const hmm_tables& hmm() const { return hmm_; }

  // The checksum of the model file's payload: what tells this model from any other.
  std::uint64_t checksum() const;

 private:
  model() = default;
  void attach(const char* data, std::size_t size, const std::string& name);
  void release();
  void index_transitions();
  void index_han_entries();

  std::string owned_;
  void* mapped_ = nullptr;
  std::size_t mapped_size_ = 0;

  double_array trie_;
  std::span<const model_format::word_info> words_;
  std::span<const model_format::tag_name> tags_;
  double log_total_ = 0;
  tag_id tag_x_ = 0, tag_m_ = 0, tag_eng_ = 0;
  hmm_tables hmm_;
  std::vector<state_id> predecessors_;
  std::vector<std::uint32_t> predecessor_begins_;
  std::vector<double> best_trans_into_;
  std::vector<std::uint8_t> leads_to_many_;
  std::vector<han_entry> han_entries_;
};

}  // namespace molan
