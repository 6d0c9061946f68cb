/*
 * Turns ranked rows into one console line, with each text quoted and escaped. quote_text walks the
 * text by code point and picks its quote character from what the text contains. It copies
 * printable characters as their own bytes and writes the rest as hex escapes. ranked_rows_line
 * joins the rows as tuples of quoted word, tag, count and share, and dump_ranked_rows writes that
 * line to a stream.
 */
#include "analysis/console_dump.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "text/utf8.h"

namespace molan {
namespace {

// Whether the console shows c as it is: everything but control, format, surrogate,
// private-use and unassigned characters, and separators other than the ASCII space.
bool is_printable(UChar32 c) {
  // The ASCII space is a space separator, so it has to be let through before the switch rejects
  // separators.
  if (c == ' ') return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

void append_escaped(std::string& out, UChar32 c) {
  if (c <= 0xFF) {
    fmt::format_to(std::back_inserter(out), "\\x{:02x}", c);
  } else if (c <= 0xFFFF) {
    fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
  } else {
    fmt::format_to(std::back_inserter(out), "\\U{:08x}", c);
  }
}

}  // namespace

std::string quote_text(std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  // Double quotes are used only when the text has a single quote and no double one, so it's
  // becomes "it's". Text with both kinds gets single quotes, and its single quotes are then
  // escaped.
  const char quote = has_single && !has_double ? '"' : '\'';

  std::string out(1, quote);
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    // utf8::next moves i past the character, and start is kept so that the character's original
    // bytes can be copied.
    const UChar32 c = utf8::next(text, i);
    if (c == quote || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0 || !is_printable(c)) {
      append_escaped(out, c < 0 ? 0xFFFD : c);
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  out += quote;
  return out;
}

std::string ranked_rows_line(std::span<const ranked_row> rows) {
  std::string line = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ranked_row& row = rows[i];
    if (i > 0) line += ", ";
    fmt::format_to(std::back_inserter(line), "({}, {}, {}, {})", quote_text(row.word),
                   quote_text(row.cixing), row.count, quote_text(row.share));
  }
  line += "]\n";
  return line;
}

void dump_ranked_rows(std::ostream& out, std::span<const ranked_row> rows) {
  out << ranked_rows_line(rows);
}

}  // namespace molan
