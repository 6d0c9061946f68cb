// A structural check of a legacy Excel workbook, stricter than the readers: the compound
// file's sector chains, FAT and DIFAT marks and directory, and the BIFF8 records' sizes,
// order, string table, offsets and cell indexes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace molan::testing {

// The problems found in the bytes of an .xls file; empty when there are none.
std::vector<std::string> xls_structure_problems(std::string_view file);

}  // namespace molan::testing
