// The segmenter's model: the dictionary as a trie with a record per word, the tag names and
// the part-of-speech HMM, read from one memory-mapped file that is checked once on load.
// Immutable after loading: one model serves any number of threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "segmenter/double_array.h"
#include "segmenter/mapped_file.h"
#include "segmenter/model_format.h"

namespace molan {

// The model file is missing, unreadable, truncated, corrupt or of another version.
class model_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using tag_id = std::uint8_t;

class search_index;

class model {
 public:
  // Maps and checks the model file at path. Throws model_error naming the file and the fault.
  static model load(const std::filesystem::path& path);
  // Checks and keeps a model file's bytes held in memory. Throws model_error.
  static model from_bytes(std::string bytes);
  // The model file beside the running program, else under ../share/molan/ relative to it.
  // Throws model_error naming both places when neither has it.
  static std::filesystem::path default_path();

  model(model&&) noexcept;
  model& operator=(model&&) noexcept;
  ~model();

  // The dictionary: word ids by UTF-8 text.
  const double_array& trie() const { return trie_; }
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

  // The tables the route and the HMM search through (search_index.h).
  const search_index& index() const { return *index_; }

  // The model file's checksum: what tells this model from any other.
  std::uint64_t checksum() const { return checksum_; }

 private:
  model();
  void attach(std::string_view file, const std::string& name);

  // The owner of the file's bytes, mapped or held on the heap: their address never
  // changes, so the views below stay valid when the model moves.
  mapped_file mapped_;
  std::unique_ptr<const std::string> held_;

  double_array trie_;
  std::span<const model_format::word_info> words_;
  std::span<const model_format::tag_name> tags_;
  double log_total_ = 0;
  std::uint64_t checksum_ = 0;
  tag_id tag_x_ = 0, tag_m_ = 0, tag_eng_ = 0;
  std::unique_ptr<const search_index> index_;
};

}  // namespace molan
