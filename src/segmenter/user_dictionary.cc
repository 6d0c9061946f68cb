/*
 * Parses a user dictionary file into entries and explains why a word can never be cut. Each line
 * split at LF is stripped of ASCII white space, which also drops the CR of CR LF. It is then
 * checked for UTF-8 and cleared of any leading byte-order marks. Finally it is split at the
 * earliest space, after its first character, whose rest split_rest accepts; a line with no such
 * space is all word. A frequency above model_format::max_total, or one that overflows 64 bits,
 * raises user_dict_error.
 */
#include "segmenter/user_dictionary.h"

#include <fmt/format.h>

#include <charconv>

#include "segmenter/char_class.h"
#include "segmenter/loaded_file.h"
#include "segmenter/model_format.h"
#include "text/utf8.h"

namespace molan {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// The length of the run of bytes from i on that pass keep.
template <typename Keep>
std::size_t run_length(std::string_view text, std::size_t i, Keep keep) {
  std::size_t end = i;
  while (end < text.size() && keep(text[end])) ++end;
  return end - i;
}

// Whether rest is " frequency", " tag", " frequency tag" or empty; if so, sets them.
bool split_rest(std::string_view rest, std::string_view& frequency, std::string_view& tag) {
  // An empty rest is valid: it leaves the whole line as the word.
  if (rest.empty()) return true;
  if (rest[0] != ' ') return false;
  std::size_t at = 1;
  // Digits must come first and a tag must be lower case. " 12 n" gives 12 and "n"; " n" gives a
  // tag only; " 12n", " 12 " and " N" are rejected.
  const std::size_t digits = run_length(rest, at, is_digit);
  if (digits > 0) {
    frequency = rest.substr(at, digits);
    at += digits;
    if (at == rest.size()) return true;
    if (rest[at] != ' ') return false;
    ++at;
  }
  const std::size_t letters = run_length(rest, at, is_lower);
  if (letters == 0 || at + letters != rest.size()) return false;
  tag = rest.substr(at, letters);
  return true;
}

// text without the ASCII white space at either end.
std::string_view strip(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\v\f";
  const std::size_t begin = text.find_first_not_of(space);
  // A line of nothing but white space becomes empty and is skipped.
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

// The byte offset in text of its first byte that is not valid UTF-8, if any.
std::optional<std::size_t> invalid_utf8_at(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    if (utf8::next(text, i) < 0) return start;
  }
  return std::nullopt;
}

}  // namespace

std::vector<user_dict_entry> read_user_dictionary(const std::filesystem::path& path) {
  const std::string name = path.string();
  // Only builds the error; each caller throws it, so every failure names the file.
  const auto fail = [&](std::string_view fault) {
    return user_dict_error(fmt::format("user dictionary error: '{}' {}", name, fault));
  };
  loaded_file file;
  try {
    file = loaded_file(path);
  } catch (const loaded_file::error& e) {
    throw fail(e.what());
  }
  const std::string_view text = file.bytes();
  std::vector<user_dict_entry> entries;
  std::size_t number = 0;
  for (std::size_t line_start = 0; line_start < text.size();) {
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    ++number;
    const std::string_view raw = text.substr(line_start, line_end - line_start);
    std::string_view line = strip(raw);
    if (const auto bad = invalid_utf8_at(line)) {
      // Adds how far strip moved the line's start, so the offset counts from the start of the
      // file.
      const std::size_t offset = line_start + (line.data() - raw.data()) + *bad;
      throw fail(fmt::format("is not valid UTF-8: line {}, byte offset {}", number, offset));
    }
    while (line.starts_with(byte_order_mark)) line.remove_prefix(byte_order_mark.size());
    // Advanced before the empty-line skip so that blank lines still move on.
    line_start = line_end + 1;
    if (line.empty()) continue;

    user_dict_entry entry;
    entry.line = number;
    std::string_view word = line, frequency, tag;
    // The first character always belongs to the word; the earliest space that leaves a
    // valid rest ends it.
    for (std::size_t at = line.find(' ', 1); at != std::string_view::npos;
         at = line.find(' ', at + 1)) {
      std::string_view f, t;
      if (split_rest(line.substr(at), f, t)) {
        word = line.substr(0, at), frequency = f, tag = t;
        break;
      }
    }
    entry.word = std::string(word);
    entry.tag = std::string(tag);
    if (!frequency.empty()) {
      std::uint64_t value = 0;
      const auto result = std::from_chars(frequency.begin(), frequency.end(), value);
      // split_rest passes only digits here, so from_chars can fail only on 64-bit overflow, which
      // is reported like a value above max_total.
      if (result.ec != std::errc() || value > model_format::max_total) {
        throw fail(fmt::format("gives a frequency too large at line {}: {}", number, frequency));
      }
      // Without a frequency, the entry's frequency stays empty.
      entry.frequency = value;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string why_never_cut(std::string_view word) {
  for (std::size_t i = 0; i < word.size();) {
    const std::size_t start = i;
    const UChar32 c = utf8::next(word, i);
    if (c >= 0 && char_class::is_word_char(static_cast<char32_t>(c))) continue;
    const std::string_view character = word.substr(start, i - start);
    // A space gets its own message pointing at the line's format, since a rest that split_rest
    // refuses leaves spaces in the word.
    if (c == ' ') {
      return "it holds a space (a frequency and a tag follow the word after single spaces, the "
             "tag in lower-case letters)";
    }
    return fmt::format(
        "'{}' (U+{:04X}) is no character of a word: words are made of ideographs "
        "U+4E00 to U+9FD5, ASCII letters and digits and + # & . _",
        character, static_cast<std::uint32_t>(c));
  }
  // Empty when every character is a word character, and also for an empty word.
  return {};
}

}  // namespace molan
