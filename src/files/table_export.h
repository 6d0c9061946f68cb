// Saving a table in the format that a file name's extension names.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "files/export_table.h"

namespace molan {

// The formats a table can be saved in.
enum class export_format { xls, xlsx, csv, tsv };

// The format that path's extension names, in any case (".xls", ".XLSX", …). Throws
// write_error naming path and the known extensions when it names none.
export_format export_format_of(const std::filesystem::path& path);

// Writes table to path in the format of its extension: .xls with write_to_excel (a fixed
// decimal as text, the format having no such cells here), .xlsx with write_to_xlsx, .csv
// and .tsv as delimited text. An unknown extension fails before anything is written. The
// file is written whole or not at all. Returns the console lines that tell what was
// changed to fit the format (export_notices). Throws write_error.
std::vector<std::string> export_table(const std::filesystem::path& path,
                                      std::span<const export_row> table);

}  // namespace molan
