/*
 * Turns fields into escaped tab-separated lines, and the ranked table into such lines under a
 * header row.
 */
#include "cli/tsv.h"

#include <vector>

#include "analysis/tag_names.h"

namespace molan {

void append_tsv_row(std::string& out, std::span<const std::string_view> fields) {
  bool first = true;
  for (std::string_view field : fields) {
    // Tabs go only between fields, so n fields give n−1 tabs, and an empty span gives a bare line
    // feed.
    if (!first) out += '\t';
    first = false;
    for (char c : field) {
      switch (c) {
        // The backslash is escaped too, so a literal backslash followed by t can be told from an
        // escaped tab.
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

void append_tsv_row(std::string& out, std::initializer_list<std::string_view> fields) {
  append_tsv_row(out, std::span(fields.begin(), fields.size()));
}

std::string ranked_rows_tsv(std::span<const ranked_row> rows, bool tag_names) {
  std::string out;
  // The header is copied so that a fifth name can be appended.
  std::vector<std::string_view> header(header_row.begin(), header_row.end());
  if (tag_names) header.push_back("词性名称");
  append_tsv_row(out, header);
  for (const ranked_row& row : rows) {
    // count is held in a local so the string_view made of it lives through the call.
    const std::string count = std::to_string(row.count);
    if (tag_names) {
      // A tag without a Chinese name gets undocumented_tag.
      const std::string_view name = tag_chinese_name(row.cixing).value_or(undocumented_tag);
      append_tsv_row(out, {row.word, row.cixing, count, row.share, name});
    } else {
      append_tsv_row(out, {row.word, row.cixing, count, row.share});
    }
  }
  return out;
}

}  // namespace molan
