#include "cli/tsv.h"

namespace molan {

void append_tsv_row(std::string& out, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out += '\t';
    first = false;
    for (char c : field) {
      switch (c) {
        case '\\':
          out += "\\\\";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          out += c;
      }
    }
  }
  out += '\n';
}

std::string ranked_rows_tsv(std::span<const ranked_row> rows) {
  std::string out;
  append_tsv_row(out, {header_row[0], header_row[1], header_row[2], header_row[3]});
  for (const ranked_row& row : rows) {
    append_tsv_row(out, {row.word, row.cixing, std::to_string(row.count), row.share});
  }
  return out;
}

}  // namespace molan
