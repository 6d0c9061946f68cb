/*
 * Adds up the counts of many files under one model id and keeps each entry's count per file.
 * add_file and merge route every word through entry_of. entry_of copies a new word's texts into
 * arena blocks with keep and indexes the new entry by word, so keys and entries outlive the
 * caller's texts. add_counted_file keeps the token and kept totals in step with files_.
 */
#include "analysis/partial_counts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace molan {

partial_counts::partial_counts(std::uint64_t model_id) : model_id_(model_id) {}
partial_counts::partial_counts(partial_counts&&) noexcept = default;
partial_counts& partial_counts::operator=(partial_counts&&) noexcept = default;
partial_counts::~partial_counts() = default;

// Bump allocation: a text that does not fit in what is left starts a new block of max(1 MiB, its
// size), and the old block's tail stays unused. Blocks are never freed while the object lives, so
// earlier views stay valid.
std::string_view partial_counts::keep(std::string_view text) {
  constexpr std::size_t block_size = 1 << 20;
  if (text.size() > free_size_) {
    const std::size_t size = std::max(block_size, text.size());
    free_ = blocks_.emplace_back(std::make_unique<char[]>(size)).get();
    free_size_ = size;
  }
  if (!text.empty()) std::memcpy(free_, text.data(), text.size());
  const std::string_view copy(free_, text.size());
  free_ += text.size();
  free_size_ -= text.size();
  return copy;
}

partial_entry& partial_counts::entry_of(const tagged_word& word) {
  // One probe of the index: a new entry's key is made only once its place is found, as a
  // view of copies of its texts, which outlive the caller's.
  const auto it = index_.lazy_emplace(word, [&](const auto& construct) {
    const tagged_word kept{keep(word.word), keep(word.cixing)};
    construct(kept, entries_.size());
    entries_.push_back(partial_entry{kept, 0, {}});
  });
  return entries_[it->second];
}

void partial_counts::add_file(std::string_view name, const word_counts& counts,
                              std::int64_t tokens) {
  // The new file's index is the count of files before it, so the file counts added below carry
  // that index.
  const auto file = static_cast<std::uint32_t>(files_.size());
  add_counted_file({std::string(name), tokens, counts.kept_total()});
  reserve(counts.size());
  for (const word_count& entry : counts.entries()) {
    partial_entry& total = entry_of(entry.word);
    total.count += entry.count;
    total.files.push_back({file, entry.count});
  }
}

void partial_counts::merge(const partial_counts& other) {
  if (other.model_id_ != model_id_) {
    throw partial_error(
        fmt::format("partial error: counts of model {:016x} do not add to counts of model {:016x}",
                    other.model_id_, model_id_));
  }
  // The other side's file indices are shifted past this side's files. With 3 files here, the
  // other's file 0 becomes file 3.
  const auto first_file = static_cast<std::uint32_t>(files_.size());
  for (const counted_file& file : other.files_) add_counted_file(file);
  reserve(other.entries_.size());
  for (const partial_entry& entry : other.entries_) {
    partial_entry& total = entry_of(entry.word);
    total.count += entry.count;
    for (const file_count& part : entry.files) {
      total.files.push_back({first_file + part.file, part.count});
    }
  }
}

word_counts partial_counts::counts() const {
  word_counts counts;
  for (const partial_entry& entry : entries_) counts.add(entry.word, entry.count);
  return counts;
}

void partial_counts::add_counted_file(counted_file file) {
  tokens_ += file.tokens;
  kept_ += file.kept;
  files_.push_back(std::move(file));
}

bool partial_counts::add_entry(const tagged_word& word, std::int64_t count,
                               std::span<const file_count> file_counts) {
  partial_entry& entry = entry_of(word);
  // Files must be appended in increasing order. If the entry's last file is 5 and the new counts
  // start at 5, the call returns false and leaves the count and files unchanged.
  if (!entry.files.empty() && !file_counts.empty() &&
      entry.files.back().file >= file_counts.front().file) {
    return false;
  }
  entry.count += count;
  entry.files.insert(entry.files.end(), file_counts.begin(), file_counts.end());
  return true;
}

void partial_counts::reserve(std::size_t entries) {
  index_.reserve(index_.size() + entries);
  const std::size_t needed = entries_.size() + entries;
  // Growing to at least twice the capacity keeps repeated small reserves from reallocating
  // entries_ on every call.
  if (needed > entries_.capacity()) entries_.reserve(std::max(needed, 2 * entries_.capacity()));
}

}  // namespace molan
