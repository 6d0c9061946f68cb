#include "analysis/ranking.h"

#include <fmt/format.h>

#include <algorithm>

namespace molan {

std::string format_share(std::int64_t count, std::int64_t total) {
  const double share = static_cast<double>(count) / static_cast<double>(total) * 100;
  // Correctly rounded, ties to even, and always with a decimal point whatever the locale.
  return fmt::format("{:.8f}%", share);
}

std::vector<table_row> fencihuizong(std::span<const ranked_row> rows) {
  std::vector<table_row> table;
  table.reserve(rows.size() + 1);
  table.emplace_back(header_row.begin(), header_row.end());
  for (const ranked_row& row : rows) table.push_back({row.word, row.cixing, row.count, row.share});
  return table;
}

std::vector<ranked_row> rank_counts(const word_counts& counts) {
  std::vector<ranked_row> rows;
  rows.reserve(counts.size());
  for (const word_count& entry : counts.entries()) {
    rows.push_back({std::string(entry.word.word), std::string(entry.word.cixing), entry.count,
                    format_share(entry.count, counts.kept_total())});
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ranked_row& a, const ranked_row& b) { return a.count > b.count; });
  return rows;
}

}  // namespace molan
