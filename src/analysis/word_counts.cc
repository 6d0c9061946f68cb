/*
 * Keeps a count as a vector of entries in first-kept order, plus a hash index from tagged word to
 * entry position that may cover only a prefix of the vector. Each lookup in add, merge or entry_of
 * first calls index_entries to bring the index up to date. add_new and add_to_entry in the header
 * append or bump entries without touching the index. remove rebuilds the vector and empties the
 * index, so the next lookup indexes every entry again.
 */
#include "analysis/word_counts.h"

#include <algorithm>

namespace molan {

void word_counts::index_entries() {
  // Room asked for by reserve is used once, on the next build, and then forgotten.
  if (index_room_ != 0) {
    index_.reserve(index_room_);
    index_room_ = 0;
  }
  // Entries are only ever appended, so equal sizes mean the index already covers every entry.
  if (index_.size() == entries_.size()) return;
  index_.reserve(entries_.size());
  for (std::size_t e = index_.size(); e < entries_.size(); ++e) index_.emplace(entries_[e].word, e);
}

void word_counts::add(const tagged_word& w, std::int64_t n) {
  index_entries();
  // try_emplace stores the future position only when w is new. For example, with 3 entries a new
  // word is mapped to 3, which the push_back below then fills.
  auto [it, inserted] = index_.try_emplace(w, entries_.size());
  if (inserted) {
    entries_.push_back({w, n});
  } else {
    entries_[it->second].count += n;
  }
  kept_total_ += n;
}

void word_counts::merge(const word_counts& other) {
  // An empty count takes a copy, which finds no word in its index.
  if (entries_.empty()) {
    *this = other;
    return;
  }
  index_entries();
  // Makes room for the case where every word of other is new to this count.
  index_.reserve(index_.size() + other.size());
  for (const word_count& entry : other.entries_) add(entry.word, entry.count);
}

std::size_t word_counts::entry_of(const tagged_word& w,
                                  absl::FunctionRef<std::string_view(std::string_view word)> keep) {
  index_entries();
  if (const auto found = index_.find(w); found != index_.end()) return found->second;
  // The new entry and its index key hold the word as keep returns it, so they need not point into
  // w's text.
  const tagged_word kept{keep(w.word), w.cixing};
  index_.emplace(kept, entries_.size());
  entries_.push_back({kept, 0});
  return entries_.size() - 1;
}

void word_counts::reserve(std::size_t entries) {
  entries_.reserve(entries);
  index_room_ = std::max(index_room_, entries);
}

void word_counts::remove(const stop_set& stop_words) {
  std::vector<word_count> kept;
  kept.reserve(entries_.size());
  // Removing entries shifts positions, so the index is emptied rather than patched. The total is
  // summed again from the entries that stay.
  index_.clear();
  kept_total_ = 0;
  for (const word_count& entry : entries_) {
    if (stop_words.contains(entry.word)) continue;
    kept.push_back(entry);
    kept_total_ += entry.count;
  }
  entries_ = std::move(kept);
}

word_counts count_words(std::span<const tagged_word> word_list) {
  word_counts counts;
  for (const tagged_word& w : word_list) counts.add(w);
  return counts;
}

word_counts count_words(std::span<const tagged_word> word_list,
                        std::span<const tagged_word> stop_word_list) {
  const stop_set stop_words(stop_word_list.begin(), stop_word_list.end());
  word_counts counts;
  for (const tagged_word& w : word_list) {
    if (!stop_words.contains(w)) counts.add(w);
  }
  return counts;
}

}  // namespace molan
