// The tab-separated form of tokens and of the ranked table.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "analysis/ranking.h"

namespace molan {

// Appends fields joined by tabs and a line feed; in each, a backslash, tab, line feed and
// carriage return are written \\, \t, \n and \r.
void append_tsv_row(std::string& out, std::span<const std::string_view> fields);
void append_tsv_row(std::string& out, std::initializer_list<std::string_view> fields);

// The header row and one line per row; with tag_names, a fifth column "词性名称" with
// each tag's Chinese name.
std::string ranked_rows_tsv(std::span<const ranked_row> rows, bool tag_names = false);

}  // namespace molan
