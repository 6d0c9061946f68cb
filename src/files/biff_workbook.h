// The "Workbook" stream of a legacy Excel workbook: BIFF8 records for the workbook's
// globals, its shared strings and its worksheets.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/table_cell.h"

namespace molan {

// The most rows and the longest text (in UTF-16 code units) the format allows a worksheet.
inline constexpr std::size_t max_sheet_rows = 65536;
inline constexpr std::size_t max_text_units = 32767;

// One worksheet: its name and its rows, written densely from the top-left cell. Rows may
// have at most 256 cells, texts at most max_text_units units; empty texts are left out.
struct worksheet {
  std::string name;
  std::vector<const table_row*> rows;
};

// The Workbook stream for sheets, at least 4,096 bytes long (zero-padded after its last
// record, as the container needs).
std::string workbook_stream(std::span<const worksheet> sheets);

}  // namespace molan
