#include "files/spreadsheet_export.h"

#include <fmt/format.h>

#include <cctype>
#include <deque>

#include "files/cfb_writer.h"
#include "text/utf8.h"

namespace molan {
namespace {

constexpr std::size_t max_columns = 256;

// The name of the sheet that follows the one named name: its trailing number plus one,
// or the number 2 appended.
std::string next_sheet_name(std::string_view name) {
  std::size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
  if (digits == name.size() || name.size() - digits > 9) return fmt::format("{}2", name);
  return fmt::format("{}{}", name.substr(0, digits),
                     std::stoul(std::string(name.substr(digits))) + 1);
}

void check_sheet_name(const std::filesystem::path& file, std::string_view name) {
  if (name.empty() || name.size() > 31 ||
      name.find_first_of("[]:*?/\\") != std::string_view::npos) {
    throw write_error(fmt::format("write error: cannot write '{}': '{}' is no valid worksheet name",
                                  file.string(), name));
  }
}

// The UTF-16 length of text, and the length in bytes of its longest start that fits a cell.
struct text_fit {
  std::size_t units = 0;
  std::size_t fitting_bytes = 0;
};
text_fit fit_text(std::string_view text) {
  text_fit fit;
  for (std::size_t i = 0; i < text.size();) {
    fit.units += utf8::next(text, i) > 0xFFFF ? 2 : 1;
    if (fit.units <= max_text_units) fit.fitting_bytes = i;
  }
  return fit;
}

// The column's name as a spreadsheet shows it: A, B, …, Z, AA, …
std::string column_name(std::size_t column) {
  std::string name;
  for (++column; column > 0; column = (column - 1) / 26) {
    name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
  }
  return name;
}

}  // namespace

export_summary write_to_excel(const std::filesystem::path& file_name,
                              std::span<const table_row> data_list, std::string_view sheetname) {
  export_summary summary;
  summary.rows = data_list.size();

  // The rows of each sheet: the first takes as many as a sheet holds; each further sheet
  // starts with the first row again.
  std::vector<worksheet> sheets(1);
  sheets[0].name = sheetname;
  for (std::size_t r = 0; r < data_list.size(); ++r) {
    if (sheets.back().rows.size() == max_sheet_rows) {
      sheets.push_back({next_sheet_name(sheets.back().name), {&data_list[0]}});
    }
    sheets.back().rows.push_back(&data_list[r]);
  }

  // Texts too long for a cell are cut, in copies of their rows.
  std::deque<table_row> cut_rows;
  for (worksheet& sheet : sheets) {
    check_sheet_name(file_name, sheet.name);
    summary.sheets.push_back(sheet.name);
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
      const table_row& row = *sheet.rows[r];
      table_row* copy = nullptr;
      if (row.size() > max_columns) {
        throw write_error(fmt::format(
            "write error: cannot write '{}': a row has {} values, a worksheet holds {} columns",
            file_name.string(), row.size(), max_columns));
      }
      for (std::size_t c = 0; c < row.size(); ++c) {
        const auto* text = std::get_if<std::string_view>(&row[c]);
        if (!text || text->size() <= max_text_units) continue;
        const text_fit fit = fit_text(*text);
        if (fit.units <= max_text_units) continue;
        if (!copy) sheet.rows[r] = copy = &cut_rows.emplace_back(row);
        (*copy)[c] = text->substr(0, fit.fitting_bytes);
        summary.cut_texts.push_back({sheet.name, r, c, fit.units});
      }
    }
  }

  write_file_atomically(file_name, compound_file(workbook_stream(sheets)));
  return summary;
}

std::vector<std::string> export_notices(const export_summary& summary) {
  std::vector<std::string> notices;
  if (summary.sheets.size() > 1) {
    std::string rest;
    for (std::size_t s = 1; s < summary.sheets.size(); ++s) {
      if (s > 1) rest += "、";
      rest += summary.sheets[s];
    }
    notices.push_back(
        fmt::format("表格共 {} 行，超过一个工作表 {} 行的上限：其余各行续写在工作表 {} "
                    "中，每个工作表都以表头开始。",
                    summary.rows, summary.sheet_rows, rest));
  }
  for (const auto& cut : summary.cut_texts) {
    notices.push_back(fmt::format(
        "工作表 {} 的单元格 {}{} 中的文本有 {} 个字符，超过单元格 {} 个字符的上限，已截断。",
        cut.sheet, column_name(cut.column), cut.row + 1, cut.length, max_text_units));
  }
  return notices;
}

}  // namespace molan
