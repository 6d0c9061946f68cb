/*
 * Turns export rows into CSV or TSV text and writes it to a file: csv_text and tsv_text share
 * delimited, which walks each row and hands every field to a format-specific escaper, with numbers
 * first rendered by cell_text.
 */
#include "files/delimited_text.h"

#include "files/atomic_file.h"

namespace molan {
namespace {

void append_csv_field(std::string& out, std::string_view field) {
  // An empty field is quoted too, so a CSV reader sees "" rather than nothing; a field such as a"b
  // is written as "a""b".
  if (!field.empty() && field.find_first_of("\",\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_tsv_field(std::string& out, std::string_view field) {
  // Every other byte, UTF-8 continuation bytes included, passes through unchanged, so escaping
  // works on bytes without decoding them.
  for (char c : field) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

// The table's rows, each field appended by append_field, joined by separator and ended by
// line_end.
template <typename AppendField>
std::string delimited(std::span<const export_row> table, char separator, std::string_view line_end,
                      AppendField append_field) {
  std::string out;
  // Kept outside the loops so that its buffer can be reused from one number cell to the next.
  std::string number;
  for (const export_row& row : table) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) out += separator;
      if (const auto* text = std::get_if<std::string_view>(&row[c])) {
        append_field(out, *text);
      } else {
        number = cell_text(row[c]);
        append_field(out, number);
      }
    }
    out += line_end;
  }
  return out;
}

}  // namespace

std::string csv_text(std::span<const export_row> table) {
  return "\xEF\xBB\xBF" + delimited(table, ',', "\r\n", append_csv_field);
}

std::string tsv_text(std::span<const export_row> table) {
  return delimited(table, '\t', "\n", append_tsv_field);
}

void write_csv(const std::filesystem::path& path, std::span<const export_row> table) {
  write_file_atomically(path, csv_text(table));
}

void write_tsv(const std::filesystem::path& path, std::span<const export_row> table) {
  write_file_atomically(path, tsv_text(table));
}

}  // namespace molan
