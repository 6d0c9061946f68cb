// Reading the ranked table back from its tab-separated form, as molan-cli writes it.
#pragma once

#include <stdexcept>
#include <string_view>
#include <vector>

#include "analysis/ranking.h"

namespace molan {

// A table could not be read; the message names the line and what is wrong with it.
class table_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The rows of a table of lines "word\ttag\tcount[\tshare[\t...]]", with \\, \t, \n and \r
// escapes in the fields and an optional header line "词语\t词性\t数量...". A missing share
// is left empty. Throws table_error for a line with fewer than three fields or a count that
// is not a whole number of at least 0.
std::vector<ranked_row> read_ranked_rows_tsv(std::string_view text);

}  // namespace molan
