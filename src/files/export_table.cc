/*
 * Converts table rows to export rows and renders export cells as text, using one
 * locale-independent routine for fixed decimals so that cell_text and shown_value read the same
 * digits.
 */
#include "files/export_table.h"

#include <algorithm>
#include <charconv>

namespace molan {

std::vector<export_row> export_rows(std::span<const table_row> rows) {
  std::vector<export_row> out;
  out.reserve(rows.size());
  for (const table_row& row : rows) {
    export_row& copy = out.emplace_back();
    copy.reserve(row.size());
    for (const table_cell& cell : row) {
      // Whichever alternative the table cell holds is emplaced as it is into the new export cell.
      std::visit([&](const auto& value) { copy.emplace_back(value); }, cell);
    }
  }
  return out;
}

namespace {

// Written with to_chars, which, unlike printf, ignores the locale.
std::string decimal_text(const fixed_decimal& number) {
  // The longest fixed form of a double has 309 digits before the point.
  std::string text(320 + static_cast<std::size_t>(std::max(number.decimals, 0)), '\0');
  const auto end = std::to_chars(text.data(), text.data() + text.size(), number.value,
                                 std::chars_format::fixed, number.decimals);
  // Trims the zero-filled buffer down to the characters to_chars wrote.
  text.resize(static_cast<std::size_t>(end.ptr - text.data()));
  return text;
}

}  // namespace

std::string cell_text(const export_cell& cell) {
  if (const auto* text = std::get_if<std::string_view>(&cell)) return std::string(*text);
  if (const auto* whole = std::get_if<std::int64_t>(&cell)) return std::to_string(*whole);
  return decimal_text(std::get<fixed_decimal>(cell));
}

double shown_value(const fixed_decimal& number) {
  const std::string text = decimal_text(number);
  double value = 0;
  // Reading the printed digits back rounds the value to its shown decimals: 1234.567 with 2
  // decimals prints 1234.57 and yields the double nearest 1234.57.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace molan
