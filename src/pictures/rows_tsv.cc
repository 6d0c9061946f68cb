/*
 * Parses the tab-separated ranked table into rows, line by line. Each non-empty line is split by
 * split_fields, which also undoes backslash escapes. A header on the first line is skipped, the
 * count must be a whole number of at least 0, and the optional fourth field becomes the share
 * text. Errors name the line through fail, and the line count includes skipped blank lines.
 */
#include "pictures/rows_tsv.h"

#include <fmt/format.h>

#include <charconv>
#include <string>

namespace molan {
namespace {

// The fields of one line, with escapes undone.
std::vector<std::string> split_fields(std::string_view line) {
  // Starts with one empty field, so a line without tabs is a single field and each tab opens the
  // next one.
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char e = line[++i];
      // \t, \n and \r become control characters; any other escaped character stands for itself, so
      // "\\" gives one backslash.
      fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

[[noreturn]] void fail(std::size_t line_number, std::string_view what) {
  throw table_error(fmt::format("table error: line {}: {}", line_number, what));
}

}  // namespace

std::vector<ranked_row> read_ranked_rows_tsv(std::string_view text) {
  std::vector<ranked_row> rows;
  std::size_t line_number = 0;
  while (!text.empty()) {
    // For the last line without a newline, find gives npos, which is clamped to the text's end.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++line_number;
    // A CR before the newline is dropped, so CRLF tables parse the same, and a line holding only
    // CR is skipped as empty.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    std::vector<std::string> fields = split_fields(line);
    // The header is recognised only on the first line and only by its first field.
    if (line_number == 1 && fields[0] == header_row[0]) continue;
    if (fields.size() < 3) fail(line_number, "fewer than three fields (word, tag, count)");
    // The share stays empty when the line has no fourth field; drawing shares from such a row
    // later throws.
    ranked_row row{std::move(fields[0]), std::move(fields[1]), 0, {}};
    const std::string& count = fields[2];
    const auto [end_of_count, error] =
        std::from_chars(count.data(), count.data() + count.size(), row.count);
    // The whole field must be the number: "12 ", "1.5" and "-3" are all rejected.
    if (error != std::errc() || end_of_count != count.data() + count.size() || row.count < 0) {
      fail(line_number, fmt::format("the count '{}' is not a whole number of at least 0", count));
    }
    if (fields.size() > 3) row.share = std::move(fields[3]);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace molan
