// The ranked table: one row per counted tagged word with its share of the kept total,
// most frequent first, and the header row of the exported table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/word_counts.h"
#include "files/table_cell.h"

namespace molan {

// One row of the ranked table.
struct ranked_row {
  std::string word;
  std::string cixing;
  std::int64_t count = 0;
  std::string share;  // such as "12.50000000%"

  friend bool operator==(const ranked_row&, const ranked_row&) = default;
};

// The header row of the exported table: "词语", "词性", "数量", "词频占比".
inline constexpr std::array<std::string_view, 4> header_row = {"词语", "词性", "数量", "词频占比"};

// The exported table (fencihuizong): the header row, then each ranked row as word, tag,
// count and share. The texts are views into rows.
std::vector<table_row> fencihuizong(std::span<const ranked_row> rows);

// The share of count in total as text with 8 decimals and a percent sign ("%.8f%%").
std::string format_share(std::int64_t count, std::int64_t total);

// The entries of counts as rows, stably sorted by count, largest first; the rows of a large
// count are made on up to threads threads.
std::vector<ranked_row> rank_counts(const word_counts& counts, unsigned threads = 1);

}  // namespace molan
