/*
 * Chooses a writer from the lower-cased extension of the path and hands the table to it. For .xls,
 * fixed decimals are first made text cells, with their strings kept in a deque that outlives the
 * write_to_excel call, because the rows only view them. The two workbook writers return a summary
 * that export_notices turns into console lines; delimited text reports nothing.
 */
#include "files/table_export.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <deque>

#include "files/delimited_text.h"
#include "files/spreadsheet_export.h"
#include "files/xlsx_export.h"

namespace molan {
namespace {

// The table with every fixed decimal as text; the texts live in texts.
std::vector<table_row> text_and_whole_rows(std::span<const export_row> table,
                                           std::deque<std::string>& texts) {
  std::vector<table_row> rows;
  rows.reserve(table.size());
  for (const export_row& row : table) {
    table_row& out = rows.emplace_back();
    out.reserve(row.size());
    for (const export_cell& cell : row) {
      if (const auto* text = std::get_if<std::string_view>(&cell)) {
        out.emplace_back(*text);
      } else if (const auto* whole = std::get_if<std::int64_t>(&cell)) {
        out.emplace_back(*whole);
      } else {
        // A deque keeps earlier strings where they are as it grows, so the views already taken
        // stay valid.
        out.emplace_back(std::string_view(texts.emplace_back(cell_text(cell))));
      }
    }
  }
  return rows;
}

}  // namespace

export_format export_format_of(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // The extension keeps its dot, so "data.CSV" gives ".csv"; a path with no extension gives "" and
  // fails below.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".xls") return export_format::xls;
  if (extension == ".xlsx") return export_format::xlsx;
  if (extension == ".csv") return export_format::csv;
  if (extension == ".tsv") return export_format::tsv;
  throw write_error(fmt::format(
      "write error: cannot write '{}': unknown file type '{}'; the known ones are .xls, .xlsx, "
      ".csv and .tsv",
      path.string(), extension));
}

std::vector<std::string> export_table(const std::filesystem::path& path,
                                      std::span<const export_row> table) {
  switch (export_format_of(path)) {
    case export_format::xls: {
      // Declared before the call so that it outlives every view in the rows passed on.
      std::deque<std::string> texts;
      return export_notices(write_to_excel(path, text_and_whole_rows(table, texts)));
    }
    case export_format::xlsx:
      return export_notices(write_to_xlsx(path, table));
    case export_format::csv:
      write_csv(path, table);
      return {};
    case export_format::tsv:
      write_tsv(path, table);
      return {};
  }
  return {};
}

}  // namespace molan
