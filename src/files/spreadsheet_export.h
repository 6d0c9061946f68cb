// Saving a table as a legacy Excel workbook (.xls, BIFF8).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/atomic_file.h"
#include "files/biff_workbook.h"

namespace molan {

// What write_to_excel changed to fit the format's limits.
struct export_summary {
  // A text longer than a cell holds, cut to max_text_units.
  struct cut_text {
    std::string sheet;
    std::size_t row = 0, column = 0;  // in the sheet, from 0
    std::size_t length = 0;           // in UTF-16 code units before the cut
  };
  std::size_t rows = 0;                     // of data_list
  std::size_t sheet_rows = max_sheet_rows;  // the most rows a sheet of the file holds
  std::vector<std::string> sheets;          // the worksheets' names, in order
  std::vector<cut_text> cut_texts;
};

// Writes data_list into a new workbook at file_name (used as it is), one cell per value
// from the top-left cell: texts as text cells, numbers as numeric cells. When there are
// more rows than a worksheet holds, the first sheet (named sheetname) takes as many as
// it holds and the rest go on to further sheets, each starting with data_list's first row
// again, named like sheetname with the next number ("sheet1" → "sheet2"). The file is
// written whole or not at all. Throws write_error.
export_summary write_to_excel(const std::filesystem::path& file_name,
                              std::span<const table_row> data_list,
                              std::string_view sheetname = "sheet1");

// The console lines that tell what write_to_excel changed; none when it changed nothing.
std::vector<std::string> export_notices(const export_summary& summary);

}  // namespace molan
