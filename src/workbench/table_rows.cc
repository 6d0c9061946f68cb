/*
 * Prepares a word table for display ordering. The constructor works out, once per row, the word as
 * a QString, its tag group, its length in characters and its rank in byte order, each indexed by
 * row number. sorted turns a column into a permutation of row numbers, breaking ties by
 * first_seen. filtered keeps the rows of such an order that pass a row_filter, so the view works
 * on row numbers and never copies the table. columns_of lists a table's columns, and
 * pattern_is_valid reports whether a regular expression filter compiles.
 */
#include "workbench/table_rows.h"

#include <algorithm>
#include <numeric>

#include "workbench/visible_text.h"

namespace molan::workbench {
namespace {

// The number of characters of UTF-8 text: its bytes that do not continue a character.
std::uint32_t characters_in(const std::string& text) {
  // Continuation bytes have the form 10xxxxxx and every other byte starts a character, so a
  // three-byte Chinese character followed by an ASCII letter counts 2.
  return static_cast<std::uint32_t>(
      std::count_if(text.begin(), text.end(), [](char byte) { return (byte & 0xc0) != 0x80; }));
}

// Sorts rows by key, descending or not, ties by first occurrence.
template <typename Key>
void sort_by(std::vector<std::uint32_t>& rows, const word_table& table, bool descending,
             const Key& key) {
  const auto& first = table.first_seen;
  // Ties fall back to first_seen ascending in both directions, so flipping the direction reorders
  // only rows whose keys differ.
  std::sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
    const auto& ka = key(a);
    const auto& kb = key(b);
    if (ka < kb) return !descending;
    if (kb < ka) return descending;
    return first[a] < first[b];
  });
}

}  // namespace

std::vector<column> columns_of(const word_table& table) {
  std::vector<column> columns = {{column_kind::number},     {column_kind::word},
                                 {column_kind::tag},        {column_kind::tag_name},
                                 {column_kind::count},      {column_kind::share},
                                 {column_kind::per_million}};
  // Only when per_file() holds: one file_count column per entry of file_counts, carrying that
  // entry's index, then the documents column.
  if (table.per_file()) {
    for (std::size_t f = 0; f < table.file_counts.size(); ++f) {
      columns.push_back({column_kind::file_count, f});
    }
    columns.push_back({column_kind::documents});
  }
  return columns;
}

bool pattern_is_valid(const row_filter& filter, QString* error) {
  if (!filter.regex) return true;
  const QRegularExpression pattern(filter.text);
  // errorString is written whether or not the pattern compiles, so callers go by the return value.
  if (error) *error = pattern.errorString();
  return pattern.isValid();
}

table_rows::table_rows(std::shared_ptr<const word_table> table) : table_(std::move(table)) {
  const std::size_t n = table_->size();
  words_.reserve(n);
  groups_.reserve(n);
  lengths_.reserve(n);
  for (std::size_t row = 0; row < n; ++row) {
    // Converted once here, so filtering does not convert each word on every call.
    words_.push_back(qstring_of(table_->words[row]));
    groups_.push_back(group_of_tag(table_->tags[row]));
    lengths_.push_back(characters_in(table_->words[row]));
  }
  // UTF-8 byte order is code point order. Equal words (with different tags) share a rank.
  std::vector<std::uint32_t> by_word(n);
  std::iota(by_word.begin(), by_word.end(), 0u);
  const auto& words = table_->words;
  std::sort(by_word.begin(), by_word.end(),
            [&](std::uint32_t a, std::uint32_t b) { return words[a] < words[b]; });
  word_ranks_.resize(n);
  std::uint32_t rank = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The rank grows only where a sorted word differs from the one before: words b, a, b in rows
    // 0, 1, 2 sort to rows 1, 0, 2 and get ranks 1, 0, 1.
    if (i > 0 && words[by_word[i]] != words[by_word[i - 1]]) ++rank;
    word_ranks_[by_word[i]] = rank;
  }
}

std::vector<std::uint32_t> table_rows::sorted(column by, bool descending) const {
  const word_table& t = *table_;
  std::vector<std::uint32_t> rows(t.size());
  std::iota(rows.begin(), rows.end(), 0u);
  switch (by.kind) {
    case column_kind::number:
      // Row numbers are the table's own order, so ascending is the identity and descending its
      // reverse.
      if (descending) std::reverse(rows.begin(), rows.end());
      break;
    case column_kind::word:
      sort_by(rows, t, descending,
              [&](std::uint32_t r) -> const std::uint32_t& { return word_ranks_[r]; });
      break;
    case column_kind::tag:
      sort_by(rows, t, descending,
              [&](std::uint32_t r) -> const std::string& { return t.tags[r]; });
      break;
    case column_kind::tag_name: {
      // Names are looked up once per row rather than on every comparison; an unknown tag's empty
      // name sorts before every named one when ascending.
      std::vector<std::string_view> names(t.size());
      for (std::uint32_t r = 0; r < t.size(); ++r) names[r] = tag_name_of(t.tags[r]);
      sort_by(rows, t, descending,
              [&](std::uint32_t r) -> const std::string_view& { return names[r]; });
      break;
    }
    case column_kind::count:
    // All three sort by the raw count.
    case column_kind::share:
    case column_kind::per_million:
      sort_by(rows, t, descending,
              [&](std::uint32_t r) -> const std::int64_t& { return t.counts[r]; });
      break;
    case column_kind::file_count:
      sort_by(rows, t, descending,
              [&](std::uint32_t r) -> const std::int64_t& { return t.file_counts[by.file][r]; });
      break;
    case column_kind::documents:
      sort_by(rows, t, descending,
              [&](std::uint32_t r) -> const std::uint32_t& { return t.document_counts[r]; });
      break;
  }
  return rows;
}

std::vector<std::uint32_t> table_rows::filtered(const std::vector<std::uint32_t>& order,
                                                const row_filter& filter) const {
  const QRegularExpression pattern(filter.regex ? filter.text : QString(),
                                   QRegularExpression::UseUnicodePropertiesOption);
  // A pattern that does not compile leaves by_pattern false, so the text filters nothing; an empty
  // text filters nothing in either mode.
  const bool by_pattern = filter.regex && !filter.text.isEmpty() && pattern.isValid();
  const bool by_substring = !filter.regex && !filter.text.isEmpty();
  // optimize() compiles the pattern now rather than at the first match.
  if (by_pattern) pattern.optimize();
  std::vector<std::uint32_t> shown;
  shown.reserve(order.size());
  for (const std::uint32_t row : order) {
    // filter.groups is indexed by the tag_group value; a row whose group is switched off is
    // skipped.
    if (!filter.groups[static_cast<std::size_t>(groups_[row])]) continue;
    if (table_->counts[row] < filter.min_count) continue;
    // A negative min_length counts as 0. The checks run cheapest first, with the regular
    // expression last.
    if (lengths_[row] < static_cast<std::uint32_t>(std::max(0, filter.min_length))) continue;
    // The substring is searched in the converted word, ignoring case, so a filter "ab" keeps
    // "xAbc".
    if (by_substring && !words_[row].contains(filter.text, Qt::CaseInsensitive)) continue;
    if (by_pattern && !pattern.match(words_[row]).hasMatch()) continue;
    shown.push_back(row);
  }
  return shown;
}

}  // namespace molan::workbench
