// The table that the exports write: rows of text, whole-number and fixed-decimal cells.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "files/biff_workbook.h"

namespace molan {

// A decimal number shown with a fixed number of decimals, such as a frequency per million.
struct fixed_decimal {
  double value = 0;
  int decimals = 2;
};

// One cell of an exported table. Texts are views; whoever holds the table keeps them alive.
using export_cell = std::variant<std::string_view, std::int64_t, fixed_decimal>;
// One row of an exported table, from its first column on.
using export_row = std::vector<export_cell>;

// The rows of a table of text and whole-number cells (such as the ranked table) as export
// rows; the texts stay views into rows.
std::vector<export_row> export_rows(std::span<const table_row> rows);

// The cell as text: a text as it is, a whole number in decimal, a fixed decimal with its
// decimals (in the C locale, so 1234.5 with 2 decimals is "1234.50").
std::string cell_text(const export_cell& cell);

// The value a fixed decimal shows: the double nearest to its text, so that a number cell
// and a text form of the same cell agree.
double shown_value(const fixed_decimal& number);

}  // namespace molan
