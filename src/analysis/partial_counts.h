// The counts of a corpus in a form that adds up across machines: for every tagged word its
// count in each file, with the files, their totals and the model they were cut with.
// Partials of consecutive parts of a corpus, merged in the corpus's order, hold exactly the
// counts that one run over the whole corpus gives, in the same order of first occurrence.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "analysis/tagged_word.h"
#include "analysis/word_counts.h"

namespace molan {

// Partial counts are damaged, foreign, or do not add up; the message names the file and
// the line where it can.
class partial_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One counted file: its name as given, the tokens cut from it and the tokens kept of them.
struct counted_file {
  std::string name;
  std::int64_t tokens = 0;
  std::int64_t kept = 0;

  friend bool operator==(const counted_file&, const counted_file&) = default;
};

// One file's part of an entry's count.
struct file_count {
  std::uint32_t file = 0;  // index into files()
  std::int64_t count = 0;

  friend bool operator==(const file_count&, const file_count&) = default;
};

// One entry: a tagged word, its count in all files, and its count in each file it occurs in
// (by ascending file index, every count above 0).
struct partial_entry {
  tagged_word word;
  std::int64_t count = 0;
  absl::InlinedVector<file_count, 1> files;
};

class partial_counts {
 public:
  // Empty counts of text cut with the model whose checksum is model_id (model::checksum()).
  explicit partial_counts(std::uint64_t model_id);
  partial_counts(partial_counts&&) noexcept;
  partial_counts& operator=(partial_counts&&) noexcept;
  ~partial_counts();

  // Adds the counts of one more file, named name, of whose tokens counts kept
  // counts.kept_total(). New entries enter at the end, in counts' order.
  void add_file(std::string_view name, const word_counts& counts, std::int64_t tokens);

  // Adds every file and entry of other (another object) after ours, as if its files
  // followed ours. Throws partial_error when other was counted with another model.
  void merge(const partial_counts& other);

  std::uint64_t model_id() const { return model_id_; }
  const std::vector<counted_file>& files() const { return files_; }
  // The entries in order of first occurrence; their texts live as long as this.
  const std::vector<partial_entry>& entries() const { return entries_; }
  // The tokens cut from all files, and the tokens kept of them (the sum of all counts).
  std::int64_t tokens() const { return tokens_; }
  std::int64_t kept() const { return kept_; }

  // The counts of all files as one count, for ranking; views into this.
  word_counts counts() const;

  // For readers: adds a counted file, or count occurrences of word in the files of
  // file_counts (by ascending index, adding up to count). add_entry adds nothing and
  // returns false when word already has a count in the first of those files or a later one.
  void add_counted_file(counted_file file);
  bool add_entry(const tagged_word& word, std::int64_t count,
                 std::span<const file_count> file_counts);
  // Makes room for entries more entries.
  void reserve(std::size_t entries);

 private:
  // The entry of word, made empty at the end when there is none yet.
  partial_entry& entry_of(const tagged_word& word);
  std::string_view keep(std::string_view text);

  std::uint64_t model_id_;
  std::vector<counted_file> files_;
  std::vector<partial_entry> entries_;
  absl::flat_hash_map<tagged_word, std::size_t> index_;  // views into blocks_
  std::int64_t tokens_ = 0, kept_ = 0;
  // The texts of the entries, in blocks that never move.
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t free_size_ = 0;
};

}  // namespace molan
