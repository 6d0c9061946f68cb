// Counting of tagged words: how often each (word, tag) pair was kept, with the entries in
// the order of each pair's first kept occurrence, and the kept total.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/functional/function_ref.h"
#include "analysis/tagged_word.h"

namespace molan {

// One entry of the count: a tagged word and its number of kept occurrences.
struct word_count {
  tagged_word word;
  std::int64_t count = 0;
};

// The set of tagged words that are left out of a count.
using stop_set = absl::flat_hash_set<tagged_word>;

// An insertion-ordered map from tagged word to count, with the running kept total. Its
// index is built when a word is first looked up, so that a count built of distinct words
// (add_new) and only read costs no index.
class word_counts {
 public:
  // Adds n occurrences of w; a new word enters at the end of the order.
  void add(const tagged_word& w, std::int64_t n = 1);

  // Adds n occurrences of w, which this count does not hold yet, at the end of the order
  // without looking it up.
  void add_new(const tagged_word& w, std::int64_t n) {
    entries_.push_back({w, n});
    kept_total_ += n;
  }

  // The index of w's entry; a word new to this count enters at the end, with no
  // occurrences yet, as the view that keep gives for it.
  std::size_t entry_of(const tagged_word& w,
                       absl::FunctionRef<std::string_view(std::string_view word)> keep);

  // Adds n occurrences to the entry at index entry.
  void add_to_entry(std::size_t entry, std::int64_t n) {
    entries_[entry].count += n;
    kept_total_ += n;
  }

  // Adds every entry of other, in other's order, as if its tokens followed ours.
  void merge(const word_counts& other);

  // Makes room for entries distinct words in all, so that a count that will be that large
  // does not grow step by step; the index gets its room when it is built.
  void reserve(std::size_t entries);

  // Drops every entry whose word is in stop_words; the others keep their order.
  void remove(const stop_set& stop_words);

  // The entries, in order of first kept occurrence.
  const std::vector<word_count>& entries() const { return entries_; }

  // The number of distinct tagged words.
  std::size_t size() const { return entries_.size(); }

  // The number of kept tokens: the sum of all counts.
  std::int64_t kept_total() const { return kept_total_; }

 private:
  // Adds the entries the index lacks to it: those from index_.size() on.
  void index_entries();

  std::vector<word_count> entries_;
  // The entry of each word of the first index_.size() entries.
  absl::flat_hash_map<tagged_word, std::size_t> index_;
  std::size_t index_room_ = 0;  // the room to give the index when it is built
  std::int64_t kept_total_ = 0;
};

// Counts every tagged word of word_list.
word_counts count_words(std::span<const tagged_word> word_list);

// Counts the tagged words of word_list that are not among stop_word_list.
word_counts count_words(std::span<const tagged_word> word_list,
                        std::span<const tagged_word> stop_word_list);

}  // namespace molan
