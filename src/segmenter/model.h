// The segmenter's model: the dictionary as a trie with a record per word, the tag names and
// the part-of-speech HMM, read whole from one file that is checked once on load,
// and the words of the user's dictionaries beside them. Immutable after loading: one model
// serves any number of threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "segmenter/double_array.h"
#include "segmenter/loaded_file.h"
#include "segmenter/model_format.h"
#include "segmenter/trie_alphabet.h"
#include "segmenter/user_dictionary.h"
#include "segmenter/user_words.h"

namespace molan {

// The model file is missing, unreadable, truncated, corrupt or of another version.
class model_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class search_index;

class model {
 public:
  // Maps and checks the model file at path, then adds the user dictionaries at user_dicts in
  // order. Throws model_error naming the file and the fault, or user_dict_error.
  static model load(const std::filesystem::path& path,
                    std::span<const std::filesystem::path> user_dicts = {});
  // Checks and keeps a model file's bytes held in memory. Throws model_error.
  static model from_bytes(std::string bytes);
  // The model file beside the running program, else under ../share/molan/ relative to it.
  // Throws model_error naming both places when neither has it.
  static std::filesystem::path default_path();

  model(model&&) noexcept;
  model& operator=(model&&) noexcept;
  ~model();

  // The dictionary of the model file: word ids by key, and what it says of each.
  const double_array& trie() const { return trie_; }
  // By slot of trie(): how many children the node there has (see add_words).
  std::span<const std::uint16_t> trie_child_counts() const { return trie_child_counts_; }
  // How the tries spell texts.
  const trie_alphabet& alphabet() const { return alphabet_; }
  const model_format::word_info& word(std::uint32_t id) const { return words_[id]; }
  std::size_t word_count() const { return words_.size(); }
  // By id of the model's words: log(frequency), or -inf for a word of frequency 0, which the
  // route cannot cut out.
  std::span<const double> route_log_frequencies() const { return route_log_frequencies_; }
  // By frequency class of the trie's word ends (see double_array::word_entry_at): the log
  // frequency of the words of that class.
  std::span<const double> class_log_frequencies() const { return class_log_frequencies_; }
  // In the trie of find_word (the model's, or with user dictionaries the one with their
  // words): the node that a character leads to from node, which must not be a leaf, or
  // no_node; the id of the word that ends at node, or no_word.
  std::uint32_t search_step(std::uint32_t node, char32_t c) const {
    return user_ ? alphabet_.step(user_->trie(), node, c) : alphabet_.step(trie_, node, c);
  }
  std::uint32_t search_word_at(std::uint32_t node) const {
    return user_ ? user_->trie().word_at(node) : trie_.word_at(node);
  }
  // The trie of find_word.
  const double_array& search_trie() const { return user_ ? user_->trie() : trie_; }
  // The words the user dictionaries add or change, or null without user dictionaries.
  const molan::user_words* user_words() const { return user_.get(); }
  // What was read from each user dictionary, in order.
  std::span<const user_dict_summary> user_dicts() const { return user_dicts_; }

  // The dictionary with the user's words, which take precedence: the id of a word, below
  // word_count() one of the model file, from there on one of user_words(); or no_word.
  std::uint32_t find_word(std::string_view text) const;
  // The frequency, log(frequency) (0 for 0) and tag of a word of find_word.
  std::uint64_t frequency(std::uint32_t id) const;
  double log_frequency(std::uint32_t id) const;
  tag_id tag(std::uint32_t id) const {
    return id < word_tags_.size() ? word_tags_[id] : user_->tag(id - word_tags_.size());
  }
  // The tag of text as a word: the dictionary's, or x for a text that is no word of it.
  tag_id tag_of(std::string_view text) const;

  // The sum of all frequencies, the user's entries included, and its log.
  std::uint64_t total() const { return total_; }
  double log_total() const { return log_total_; }
  // log(0 + 1) - log_total: the score of a character that is no word of the dictionary.
  double unknown_log_frequency() const { return -log_total_; }

  // The text of a tag; views stay valid while the model lives.
  std::string_view tag_name(tag_id tag) const { return tag_names_[tag]; }
  std::size_t tag_count() const { return tag_names_.size(); }
  // The tags of unknown characters, of numbers and of Latin words.
  tag_id tag_x() const { return tag_x_; }
  tag_id tag_m() const { return tag_m_; }
  tag_id tag_eng() const { return tag_eng_; }

  // The tables the route and the HMM search through (search_index.h).
  const search_index& index() const { return *index_; }

  // The model file's checksum, with the user's words when there are any: what tells this
  // model from any other.
  std::uint64_t checksum() const { return checksum_; }

 private:
  model();
  void attach(std::string_view file, const std::string& name);

  // The owner of the file's bytes, read from a file or held on the heap: their address never
  // changes, so the views below stay valid when the model moves.
  loaded_file file_;
  std::unique_ptr<const std::string> held_;

  double_array trie_;
  std::span<const std::uint16_t> trie_child_counts_;
  trie_alphabet alphabet_;
  std::span<const model_format::word_info> words_;
  // The tag of each of words_, apart: tagging a token then reads a byte, not a record.
  std::vector<std::uint8_t> word_tags_;
  std::span<const double> route_log_frequencies_;
  std::span<const double> class_log_frequencies_;
  // The text of each tag, the user's new ones after the model's.
  std::vector<std::string_view> tag_names_;
  std::uint64_t total_ = 0;
  double log_total_ = 0;
  std::uint64_t checksum_ = 0;
  tag_id tag_x_ = 0, tag_m_ = 0, tag_eng_ = 0;
  std::unique_ptr<const molan::user_words> user_;
  std::vector<user_dict_summary> user_dicts_;
  std::unique_ptr<const search_index> index_;
};

}  // namespace molan
