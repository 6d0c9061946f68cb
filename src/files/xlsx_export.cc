/*
 * Writes a table to an .xlsx workbook with libxlsxwriter, building it at a replacement_file's path
 * and putting it in place only after the workbook closes without error. Column widths are measured
 * over the whole table first, since they are set as each sheet starts. Rows then go out top to
 * bottom, as constant-memory mode needs. The first row is bold and frozen, and when the table runs
 * past sheet_rows that row is written again at the top of each further sheet. Texts longer than
 * max_text_units are cut at a character boundary and listed in the returned summary.
 */
#include "files/xlsx_export.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <utility>

#include "files/replacement_file.h"

namespace molan {
namespace {

// Columns are no narrower than a few characters and no wider than a long line.
constexpr double min_column_width = 6;
constexpr double max_column_width = 60;

// What a text is in a cell: its width in character widths (an East Asian wide or
// full-width character counts two), its UTF-16 length, and the length in bytes of its
// longest start that fits a cell.
struct text_measure {
  std::size_t width = 0;
  std::size_t units = 0;
  std::size_t fitting_bytes = 0;
};
text_measure measure(std::string_view text) {
  text_measure m;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t i = 0; i < length;) {
    UChar32 c;
    // Invalid UTF-8 reads as U+FFFD, which counts one width and one unit.
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    const auto east_asian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    // For example "汉字a" measures width 5 and units 3.
    m.width += east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH ? 2 : 1;
    m.units += U16_LENGTH(c);
    // Updated only while the count stays within max_text_units, so it ends on a character
    // boundary: a surrogate pair that would cross the limit is left out whole.
    if (m.units <= max_text_units) m.fitting_bytes = static_cast<std::size_t>(i);
  }
  return m;
}

// text with every "_xHHHH_" in it kept from being read as the escape of a character: its
// "_" escaped as "_x005F_", as the format asks. libxlsxwriter escapes control characters
// this way, but not such texts themselves.
void escape_for_cell(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The check i + 7 <= size keeps i + 6 in range; "_x0041_" becomes "_x005F_x0041_", with only
    // its first underscore escaped.
    if (text[i] == '_' && i + 7 <= text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
        std::all_of(text.begin() + i + 2, text.begin() + i + 6,
                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
      out += "_x005F";
    }
    out += text[i];
  }
}

// The widths of the table's columns.
std::vector<double> column_widths(std::span<const export_row> table) {
  std::vector<std::size_t> widest;
  for (const export_row& row : table) {
    if (row.size() > widest.size()) widest.resize(row.size());
    for (std::size_t c = 0; c < row.size(); ++c) {
      const auto* text = std::get_if<std::string_view>(&row[c]);
      // Cells that are not text count the bytes of their cell_text.
      const std::size_t width = text ? measure(*text).width : cell_text(row[c]).size();
      widest[c] = std::max(widest[c], width);
    }
  }
  std::vector<double> widths;
  for (std::size_t width : widest) {
    // Two character widths of padding are added, then the result is clamped: a column 1 wide gets
    // 6, one 100 wide gets 60.
    widths.push_back(
        std::clamp(static_cast<double>(width) + 2, min_column_width, max_column_width));
  }
  return widths;
}

// An open libxlsxwriter workbook, closed (and so written) once.
class xlsx_workbook {
 public:
  xlsx_workbook(const std::filesystem::path& file, const std::filesystem::path& target)
      : target_(target) {
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter flushes a row once a later one is written, so cells
    // must come row by row, top to bottom.
    options.constant_memory = LXW_TRUE;
    workbook_ = workbook_new_opt(file.c_str(), &options);
    if (!workbook_) fail("cannot create the workbook");
    header_format_ = workbook_add_format(workbook_);
    format_set_bold(header_format_);
  }
  ~xlsx_workbook() {
    // The workbook is still open here only when something threw before close; the result of this
    // close is dropped.
    if (workbook_) workbook_close(workbook_);
  }
  xlsx_workbook(const xlsx_workbook&) = delete;
  xlsx_workbook& operator=(const xlsx_workbook&) = delete;

  lxw_worksheet* add_sheet(const std::string& name) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_, name.c_str());
    if (!sheet) fail(fmt::format("cannot add the worksheet '{}'", name));
    return sheet;
  }
  lxw_format* header_format() const { return header_format_; }
  // The number format that shows decimals digits after the point, such as "0.00".
  lxw_format* decimal_format(int decimals) {
    // One format per number of decimals, made once and reused for every cell that has that count.
    auto [it, inserted] = decimal_formats_.try_emplace(decimals, nullptr);
    if (inserted) {
      it->second = workbook_add_format(workbook_);
      const std::string pattern = decimals > 0 ? "0." + std::string(decimals, '0') : "0";
      format_set_num_format(it->second, pattern.c_str());
    }
    return it->second;
  }

  void check(lxw_error error) {
    if (error != LXW_NO_ERROR) fail(lxw_strerror(error));
  }
  // The pointer is cleared before the close's error is checked, so the destructor never closes the
  // workbook twice.
  void close() { check(workbook_close(std::exchange(workbook_, nullptr))); }

 private:
  [[noreturn]] void fail(std::string_view reason) {
    throw write_error(fmt::format("write error: cannot write '{}': {}", target_.string(), reason));
  }

  std::filesystem::path target_;
  lxw_workbook* workbook_ = nullptr;
  lxw_format* header_format_ = nullptr;
  std::map<int, lxw_format*> decimal_formats_;
};

}  // namespace

export_summary write_to_xlsx(const std::filesystem::path& path, std::span<const export_row> table,
                             std::size_t sheet_rows) {
  export_summary summary;
  summary.rows = table.size();
  summary.sheet_rows = sheet_rows;
  const std::vector<double> widths = column_widths(table);
  // Checked before the replacement file or the workbook exists.
  if (widths.size() > LXW_COL_MAX) {
    throw write_error(fmt::format(
        "write error: cannot write '{}': a row has {} values, a worksheet holds {} columns",
        path.string(), widths.size(), LXW_COL_MAX));
  }

  replacement_file file(path);
  xlsx_workbook workbook(file.path(), path);
  lxw_worksheet* sheet = nullptr;
  std::size_t row_in_sheet = 0;
  std::string text;
  const auto write_row = [&](const export_row& row, lxw_format* text_format) {
    const auto r = static_cast<lxw_row_t>(row_in_sheet);
    for (std::size_t c = 0; c < row.size(); ++c) {
      const auto column = static_cast<lxw_col_t>(c);
      if (const auto* view = std::get_if<std::string_view>(&row[c])) {
        // An empty text leaves its cell blank.
        if (view->empty()) continue;
        const text_measure m = measure(*view);
        escape_for_cell(m.units > max_text_units ? view->substr(0, m.fitting_bytes) : *view, text);
        if (m.units > max_text_units) {
          // Records the length before the cut, and the place within the current sheet.
          summary.cut_texts.push_back({summary.sheets.back(), row_in_sheet, c, m.units});
        }
        workbook.check(worksheet_write_string(sheet, r, column, text.c_str(), text_format));
      } else if (const auto* whole = std::get_if<std::int64_t>(&row[c])) {
        workbook.check(
            worksheet_write_number(sheet, r, column, static_cast<double>(*whole), text_format));
      } else {
        const fixed_decimal& number = std::get<fixed_decimal>(row[c]);
        workbook.check(worksheet_write_number(sheet, r, column, shown_value(number),
                                              workbook.decimal_format(number.decimals)));
      }
    }
    ++row_in_sheet;
  };
  const auto start_sheet = [&] {
    summary.sheets.push_back(fmt::format("sheet{}", summary.sheets.size() + 1));
    sheet = workbook.add_sheet(summary.sheets.back());
    for (std::size_t c = 0; c < widths.size(); ++c) {
      const auto column = static_cast<lxw_col_t>(c);
      workbook.check(worksheet_set_column(sheet, column, column, widths[c], nullptr));
    }
    worksheet_freeze_panes(sheet, 1, 0);
    row_in_sheet = 0;
  };

  start_sheet();
  for (std::size_t r = 0; r < table.size(); ++r) {
    // Each sheet holds at least two rows, the repeated first row and one more, so every new sheet
    // takes a row of data. With sheet_rows 3 and five rows, sheet1 holds rows 0–2 and sheet2 holds
    // row 0 again, then rows 3 and 4.
    if (row_in_sheet >= std::max<std::size_t>(sheet_rows, 2)) {
      start_sheet();
      write_row(table[0], workbook.header_format());
    }
    write_row(table[r], r == 0 ? workbook.header_format() : nullptr);
  }
  // The file is complete only after close, so put_in_place must follow it.
  workbook.close();
  file.put_in_place();
  return summary;
}

}  // namespace molan
