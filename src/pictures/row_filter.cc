/*
 * Sorts words by the Unicode class of their characters and keeps or drops ranked rows by
 * blankness, punctuation and tag lists. all_chars decodes UTF-8 with ICU and tests each
 * character's kind; is_blank_word and is_punctuation_word are built on it, and keeps_row and
 * filter_rows apply them together with the tag lists. split_tag_list turns command-line text into
 * those lists.
 */
#include "pictures/row_filter.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace molan {
namespace {

enum class char_kind { blank, punctuation, other };

char_kind kind_of(UChar32 c) {
  // U8_NEXT yields a negative value for an ill-formed sequence, so invalid bytes count as blank.
  if (c < 0 || u_isUWhiteSpace(c) || u_iscntrl(c)) return char_kind::blank;
  // Any punctuation (P*) or symbol (S*) category is a mark; letters, digits and the rest are
  // other.
  if (U_GET_GC_MASK(c) & (U_GC_P_MASK | U_GC_S_MASK)) return char_kind::punctuation;
  return char_kind::other;
}

// True when keep accepts the kind of every character of word; invalid bytes are blank.
template <typename Predicate>
bool all_chars(std::string_view word, Predicate keep) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(word.data());
  const auto length = static_cast<std::int32_t>(word.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    // U8_NEXT advances i past the whole sequence, and past a bad byte as well, so the loop always
    // moves forward.
    U8_NEXT(bytes, i, length, c);
    if (!keep(kind_of(c))) return false;
  }
  return true;
}

bool contains(const std::vector<std::string>& tags, std::string_view tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

}  // namespace

bool is_blank_word(std::string_view word) {
  return all_chars(word, [](char_kind k) { return k == char_kind::blank; });
}

bool is_punctuation_word(std::string_view word) {
  // "，" and ", ." are punctuation words; " " is blank rather than punctuation, and "a," is not
  // punctuation because of its letter.
  return !is_blank_word(word) && all_chars(word, [](char_kind k) { return k != char_kind::other; });
}

bool keeps_row(const row_filter& filter, const ranked_row& row) {
  // An empty include list keeps every tag, while a tag in both lists is left out by the exclude
  // test.
  if (!filter.include_tags.empty() && !contains(filter.include_tags, row.cixing)) return false;
  if (contains(filter.exclude_tags, row.cixing)) return false;
  return !(filter.hide_punctuation && is_punctuation_word(row.word));
}

std::vector<ranked_row> filter_rows(std::span<const ranked_row> rows, const row_filter& filter) {
  std::vector<ranked_row> kept;
  for (const ranked_row& row : rows) {
    // Blank words are dropped whatever the filter says, even with hide_punctuation off.
    if (!is_blank_word(row.word) && keeps_row(filter, row)) kept.push_back(row);
  }
  return kept;
}

std::vector<std::string> split_tag_list(std::string_view list) {
  std::vector<std::string> tags;
  while (!list.empty()) {
    // find returns npos for the last item, which is clamped to the list's length. "x,,w," gives x
    // and w: the empty item between the commas and the trailing one are skipped.
    const std::size_t comma = std::min(list.find(','), list.size());
    if (comma > 0) tags.emplace_back(list.substr(0, comma));
    list.remove_prefix(std::min(comma + 1, list.size()));
  }
  return tags;
}

}  // namespace molan
