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

// Writes "[(...), (...)]" and a line break for rows.
void dump_ranked_rows(std::ostream& out, std::span<const ranked_row> rows);

}  // namespace molan
