// The words that user dictionaries add to the model's dictionary or change in it, and the
// model's trie with them added, which the route walks in place of the model's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "segmenter/double_array.h"
#include "segmenter/model_format.h"
#include "segmenter/user_dictionary.h"

namespace molan {

class model;
using tag_id = std::uint16_t;

class user_words {
 public:
  // What the user's entries, applied in order, leave a word with.
  struct word {
    std::uint64_t frequency;  // above 0: the word may be cut out of a text
    double log_frequency;     // log(frequency); 0 for a frequency of 0
    tag_id tag;
  };

  // Applies the entries of the user dictionaries at paths, in order, to the dictionary of
  // base, as the reference segmenter's load_userdict does. Fills summaries, one per file.
  // Throws user_dict_error.
  static std::unique_ptr<const user_words> load(const model& base,
                                                std::span<const std::filesystem::path> paths,
                                                std::vector<user_dict_summary>& summaries);

  // The model's words and the user's: ids as model::find_word gives them, those of the
  // model's words that an entry changed replaced by the user's.
  const double_array& trie() const { return trie_; }
  // A user's word by its id in the trie less the model's word count.
  const word& at(std::uint32_t id) const { return words_[id]; }
  // By id in trie(), the model's words' and the user's: log(frequency) of a word that may be
  // cut out of a text, cannot_cut for one of frequency 0, as the model's
  // route_log_frequencies() for its words, so that the route reads both from one table.
  static constexpr double cannot_cut = -std::numeric_limits<double>::infinity();
  std::span<const double> route_log_frequencies() const { return route_log_frequencies_; }
  // By frequency class of trie()'s word ends: the log frequency of the words of that class,
  // which may be user words (as model::class_log_frequencies() for the model's trie).
  std::span<const double> class_log_frequencies() const { return class_log_frequencies_; }
  // By user id: the word's tag, as at() gives it, from a table a twelfth of its size.
  tag_id tag(std::uint32_t id) const { return tags_[id]; }
  // The sum of all frequencies, the model's and every entry's.
  std::uint64_t total() const { return total_; }
  // The tags the model does not know, from the model's tag count on.
  std::span<const std::string> new_tags() const { return new_tags_; }
  // A hash of every word with its frequency and tag, and of the total.
  std::uint64_t fingerprint() const { return fingerprint_; }

 private:
  friend class user_words_builder;

  large_nodes nodes_;
  double_array trie_;
  std::vector<word> words_;
  std::vector<double, large_allocator<double>> route_log_frequencies_;
  std::vector<double> class_log_frequencies_;
  std::vector<tag_id> tags_;
  std::uint64_t total_ = 0;
  std::vector<std::string> new_tags_;
  std::uint64_t fingerprint_ = 0;
};

}  // namespace molan
