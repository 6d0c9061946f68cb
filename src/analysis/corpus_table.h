// The ranked table of a corpus with the columns a corpus adds: each file's own count, the
// number of files a word occurs in, the frequency per million tokens.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "analysis/partial_counts.h"
#include "files/export_table.h"

namespace molan {

// The columns a corpus table has after the ranked table's four (词语, 词性, 数量, 词频占比).
struct table_columns {
  bool tag_names = false;    // 词性名称: each tag's Chinese name
  bool per_file = false;     // one count column per file, headed by its name, then 文档数
  bool per_million = false;  // 每百万词频: count × 1,000,000 / kept tokens, 2 decimals
};

// count × 1,000,000 / total, rounded half up to 2 decimals (0 for a total of 0).
fixed_decimal per_million(std::int64_t count, std::int64_t total);

// The table of counts: the header row, then one row per entry, most frequent first, ties in
// order of first occurrence. Its texts are views into counts and into the table itself,
// which therefore must outlive its rows and not be copied.
class corpus_table {
 public:
  corpus_table(const partial_counts& counts, table_columns columns);
  corpus_table(const corpus_table&) = delete;
  corpus_table& operator=(const corpus_table&) = delete;

  std::span<const export_row> rows() const { return rows_; }

 private:
  std::deque<std::string> texts_;  // shares
  std::vector<export_row> rows_;
};

}  // namespace molan
