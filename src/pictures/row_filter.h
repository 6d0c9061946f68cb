// Which rows of the ranked table a picture shows: the same choices as the workbench's
// filters (tags to keep or leave out, punctuation and whitespace hidden), and the top rows.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ranking.h"

namespace molan {

// What is left out of a picture.
struct row_filter {
  std::vector<std::string> include_tags;  // when not empty, only rows with one of these tags
  std::vector<std::string> exclude_tags;  // rows with one of these tags are left out
  bool hide_punctuation = true;  // leave out words of punctuation, symbols and whitespace only
};

// True when word has no character to draw: it is empty or all whitespace and control
// characters. Such words are never drawn.
bool is_blank_word(std::string_view word);

// True when word is made of punctuation and symbols (the Unicode P* and S* categories, such
// as "，", "$" and "+") and whitespace only, with at least one mark that is not whitespace.
bool is_punctuation_word(std::string_view word);

// True when filter keeps row.
bool keeps_row(const row_filter& filter, const ranked_row& row);

// The rows that filter keeps and that are not blank, in their order.
std::vector<ranked_row> filter_rows(std::span<const ranked_row> rows, const row_filter& filter);

// The tags of a comma-separated list such as "x,w", without empty items.
std::vector<std::string> split_tag_list(std::string_view list);

}  // namespace molan
