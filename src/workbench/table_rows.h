// Sorting and filtering the rows of a word table, without widgets: what the table view shows
// is a list of row numbers, first sorted, then filtered.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "workbench/tag_groups.h"
#include "workbench/word_table.h"

namespace molan::workbench {

// What a column of the table shows.
enum class column_kind {
  number,
  word,
  tag,
  tag_name,
  count,
  share,
  per_million,
  file_count,
  documents
};

// One column: its kind and, for a file's count, the file.
struct column {
  column_kind kind;
  std::size_t file = 0;
  friend bool operator==(const column&, const column&) = default;
};

// The columns of table: 序号, 词语, 词性, 词性名称, 数量, 词频占比, 每百万词频, and with
// several files one count per file and 文档数.
std::vector<column> columns_of(const word_table& table);

// Which rows to show; all conditions must hold.
struct row_filter {
  QString text;        // a substring (case-insensitive) or a regular expression; empty: any
  bool regex = false;  // whether text is a regular expression
  std::array<bool, tag_group_count> groups = {true, true, true, true, true,
                                              true, true, true, true, true};
  int min_length = 0;          // in characters
  std::int64_t min_count = 0;  // of 数量
};

// Whether text is usable as filter's pattern: always for a substring; for a regular
// expression, when it compiles. Gives Qt's message for a faulty one in error.
bool pattern_is_valid(const row_filter& filter, QString* error = nullptr);

// A word table with what sorting and filtering need, worked out once (on a large table this
// takes a while: build it off the user interface's thread).
class table_rows {
 public:
  explicit table_rows(std::shared_ptr<const word_table> table);

  const word_table& table() const { return *table_; }

  // All rows ordered by by, ascending or descending; equal keys keep the order of first
  // occurrence in either direction.
  std::vector<std::uint32_t> sorted(column by, bool descending) const;

  // The rows of order that pass filter, in order. A faulty regular expression filters
  // nothing by text.
  std::vector<std::uint32_t> filtered(const std::vector<std::uint32_t>& order,
                                      const row_filter& filter) const;

  tag_group group(std::uint32_t row) const { return groups_[row]; }

 private:
  std::shared_ptr<const word_table> table_;
  std::vector<QString> words_;
  std::vector<tag_group> groups_;
  std::vector<std::uint32_t> lengths_;     // in characters
  std::vector<std::uint32_t> word_ranks_;  // place of each word in code point order
};

}  // namespace molan::workbench
