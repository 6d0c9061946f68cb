// The counted table the workbench shows: one row per tagged word, ranked most frequent
// first (ties in order of first kept occurrence), held as columns. With several files it
// also holds each file's counts and the number of files each word occurs in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace molan::workbench {

struct word_table {
  std::vector<std::string> file_names;  // the counted files, in the order counted

  // One entry per row, in ranked order.
  std::vector<std::string> words;
  std::vector<std::string> tags;
  std::vector<std::int64_t> counts;       // kept occurrences in all files
  std::vector<std::uint32_t> first_seen;  // position in the order of first kept occurrence

  // Only with several files: file_counts[f][row] and the number of files with count > 0.
  std::vector<std::vector<std::int64_t>> file_counts;
  std::vector<std::uint32_t> document_counts;

  std::int64_t token_total = 0;  // tokens cut from all files, stop words included
  std::int64_t kept_total = 0;   // tokens counted: the sum of counts

  std::size_t size() const { return words.size(); }
  // Whether there are per-file count columns and a 文档数 column.
  bool per_file() const { return !file_counts.empty(); }
  // Tokens left out as stop words.
  std::int64_t stop_tokens() const { return token_total - kept_total; }
};

}  // namespace molan::workbench
