// Saving a table as an Excel workbook (.xlsx, Office Open XML), streamed row by row.
#pragma once

#include <filesystem>
#include <span>

#include "files/export_table.h"
#include "files/spreadsheet_export.h"

namespace molan {

// The most rows an .xlsx worksheet holds.
inline constexpr std::size_t xlsx_max_sheet_rows = 1048576;

// Writes table into a new .xlsx workbook at path, row by row in constant memory. The first
// row is the header: bold, and frozen so that it stays in view. Texts become text cells
// (never formulas, whatever they start with), whole numbers and fixed decimals number cells
// (a fixed decimal with the number format of its decimals, holding its shown_value).
// Columns are as wide as their widest cell, an East Asian wide character counting two.
// Sheets are named "sheet1", "sheet2", …: when the table has more than sheet_rows rows,
// the first sheet takes sheet_rows and each further sheet starts with the header again.
// Texts longer than a cell holds are cut like write_to_excel cuts them. The file is
// written whole or not at all. Throws write_error.
export_summary write_to_xlsx(const std::filesystem::path& path, std::span<const export_row> table,
                             std::size_t sheet_rows = xlsx_max_sheet_rows);

}  // namespace molan
