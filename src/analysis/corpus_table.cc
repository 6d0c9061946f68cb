/*
 * Lays out the rows of a counted corpus for export. It writes a header row first, then one row per
 * entry in falling count, and adds the optional columns chosen in table_columns in a fixed order.
 * Each row's share is formatted into a string kept in texts_, which the row refers to. per_million
 * gives the rate per million words as a two-decimal value, rounded in integers.
 */
#include "analysis/corpus_table.h"

#include <algorithm>
#include <numeric>

#include "analysis/ranking.h"
#include "analysis/tag_names.h"

namespace molan {

fixed_decimal per_million(std::int64_t count, std::int64_t total) {
  // A total of zero or less gives 0 rather than a division by zero.
  if (total <= 0) return {0, 2};
  // Hundredths of the rate, rounded half up in whole numbers, so that the shown decimals
  // are exact; 128 bits, since count × 10^8 may pass 64.
  const auto numerator = static_cast<__int128>(count) * 100'000'000;
  // (2n + t) / (2t) rounds n / t half up. For count 3 and total 7, 600,000,007 / 14 gives
  // 42,857,143, which is 428,571.43 per million.
  const auto hundredths = (2 * numerator + total) / (2 * static_cast<__int128>(total));
  return {static_cast<double>(hundredths) / 100, 2};
}

corpus_table::corpus_table(const partial_counts& counts, table_columns columns) {
  const std::vector<partial_entry>& entries = counts.entries();
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  // A stable sort keeps equal counts in the entries' own order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return entries[a].count > entries[b].count;
  });

  const std::size_t files = counts.files().size();
  rows_.reserve(entries.size() + 1);
  export_row& header = rows_.emplace_back(header_row.begin(), header_row.end());
  if (columns.tag_names) header.emplace_back(std::string_view("词性名称"));
  if (columns.per_file) {
    for (const counted_file& file : counts.files())
      header.emplace_back(std::string_view(file.name));
    header.emplace_back(std::string_view("文档数"));
  }
  if (columns.per_million) header.emplace_back(std::string_view("每百万词频"));

  // Every data row has as many cells as the header, so each row reserves that width.
  const std::size_t width = header.size();
  for (std::size_t index : order) {
    const partial_entry& entry = entries[index];
    export_row& row = rows_.emplace_back();
    row.reserve(width);
    row.emplace_back(entry.word.word);
    row.emplace_back(entry.word.cixing);
    row.emplace_back(entry.count);
    row.emplace_back(
        std::string_view(texts_.emplace_back(format_share(entry.count, counts.kept()))));
    if (columns.tag_names) {
      row.emplace_back(tag_chinese_name(entry.word.cixing).value_or(undocumented_tag));
    }
    if (columns.per_file) {
      const std::size_t first = row.size();
      // Each file gets a zero first, and then the count of each file the entry occurs in is set.
      // With 3 files and counts 5 in file 0 and 1 in file 2, the cells read 5, 0, 1, followed by
      // the document count 2.
      row.resize(first + files, std::int64_t{0});
      for (const file_count& part : entry.files) row[first + part.file] = part.count;
      row.emplace_back(static_cast<std::int64_t>(entry.files.size()));
    }
    // The rate uses the same kept total as the share column.
    if (columns.per_million) row.emplace_back(per_million(entry.count, counts.kept()));
  }
}

}  // namespace molan
