// The console form of the ranked table: one line that lists every row as a tuple, each
// text quoted and escaped the way the console shows strings.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "analysis/ranking.h"

namespace molan {

// text in quotes, with backslashes, the quote, and unprintable characters escaped.
// text must be valid UTF-8.
std::string quote_text(std::string_view text);

// The line "[(...), (...)]" and a line break for rows.
std::string ranked_rows_line(std::span<const ranked_row> rows);

// Writes ranked_rows_line(rows) to out.
void dump_ranked_rows(std::ostream& out, std::span<const ranked_row> rows);

}  // namespace molan
