// The cells and rows of a table to export.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

namespace molan {

// The value of one cell: text (UTF-8) or a whole number.
using table_cell = std::variant<std::string_view, std::int64_t>;
// One row of a table, from its first column on.
using table_row = std::vector<table_cell>;

}  // namespace molan
