// Tables as delimited text: comma-separated values for spreadsheets and tab-separated
// values for scripts.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "files/export_table.h"

namespace molan {

// The table as CSV for spreadsheets: UTF-8 with a byte-order mark (so that Excel takes it
// for UTF-8), CR LF after every row, fields separated by commas. A field that holds a
// quote, a comma, a line feed or a carriage return is enclosed in quotes, its quotes
// doubled (RFC 4180). Texts are written exactly as they are, so a text that starts with
// "=", "+", "-" or "@" comes back unchanged from a CSV reader; a spreadsheet may still read
// such a field as a formula, which .xlsx avoids by typing every cell.
std::string csv_text(std::span<const export_row> table);

// The table as TSV for scripts, byte for byte molan-cli's tab-separated output: UTF-8
// without a byte-order mark, a line feed after every row, fields separated by tabs; in each
// field a backslash, tab, line feed and carriage return are written \\, \t, \n and \r.
std::string tsv_text(std::span<const export_row> table);

// Write csv_text or tsv_text of table to path, whole or not at all. Throw write_error.
void write_csv(const std::filesystem::path& path, std::span<const export_row> table);
void write_tsv(const std::filesystem::path& path, std::span<const export_row> table);

}  // namespace molan
