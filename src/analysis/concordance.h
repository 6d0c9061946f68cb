// The concordance of an entry (keyword in context): every occurrence that the count counted,
// with the characters on either side of it.
//
// The occurrences are found by cutting the texts again, in the pieces and on the threads
// that counting uses, so the tokens are exactly those counted; only the occurrences are
// kept (about 40 bytes each), never the tokens of a whole text. Contexts are read from the
// texts when asked for, and never reach from one text into another.
//
// A concordance holds views into the texts and the model it was found in (for an analysis:
// its texts and model); they must outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/progress.h"
#include "analysis/word_counts.h"
#include "segmenter/model.h"

namespace molan {

class frequency_analysis;

// An entry asked for is not one that a count can have, such as a word with an unknown tag.
class query_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The entry to look for: a word with one tag, or with any tag.
struct concordance_query {
  std::string word;
  std::optional<std::string> cixing;  // no value: any tag
};

// The query written as WORD or WORD/TAG: the last slash separates the tag (a lone "/" is
// the word "/"). Throws query_error for an empty word or a tag that model does not have.
concordance_query parse_concordance_query(std::string_view text, const model& m);

// One occurrence of the entry.
struct concordance_line {
  std::uint32_t file = 0;       // index of the text it occurs in
  tag_id tag = 0;               // its tag
  std::uint32_t word_size = 0;  // the word's length in bytes
  std::size_t byte_offset = 0;  // where the word starts in its text, in bytes
  std::size_t offset = 0;       // the number of characters before the word in its text
  std::size_t line = 0;         // the line the word starts on, from 1

  friend bool operator==(const concordance_line&, const concordance_line&) = default;
};

// The orders a concordance can be shown in.
enum class concordance_order {
  position,  // by text, then by place in it: the order found
  left,      // by the left context, the character nearest the word first
  right,     // by the right context, from the character after the word on
};

// How a concordance is found and shown.
struct concordance_settings {
  std::size_t context = 20;  // characters shown on each side of the word
  unsigned threads = 1;      // to cut on
};

class concordance;

// Called as the lines of each piece of text are known, in text order, with the concordance
// so far and the index of the first new line; on one of the threads that cut, which it
// blocks. What it throws stops the search and is thrown by the search.
using lines_found = std::function<void(const concordance& so_far, std::size_t first_new)>;

// What a concordance is found in: texts cut with a model, leaving out stop words.
struct concordance_source {
  const model& segmentation_model;
  std::vector<std::string_view> texts;
  const stop_set& stop_words;
};

// The texts, model and stop words of an analysis.
concordance_source source_of(const frequency_analysis& analysis);

class concordance {
 public:
  // Every occurrence of query in source's texts that a count of them keeps, in text order.
  // The meter, when given, counts the texts' bytes as they are cut (their size is added to
  // its total). Throws work_cancelled, or what on_lines throws.
  static concordance find(const concordance_source& source, const concordance_query& query,
                          const concordance_settings& settings, progress_meter* meter = nullptr,
                          const lines_found& on_lines = {});

  // The occurrences, in the order last sorted (found: position).
  const std::vector<concordance_line>& lines() const { return lines_; }
  // The word of line, as it stands in its text.
  std::string_view word(const concordance_line& line) const;
  // The tag of line.
  std::string_view cixing(const concordance_line& line) const;
  // Up to settings.context characters before and after the word, within its text, with
  // each line feed shown as ↵.
  std::string left_context(const concordance_line& line) const;
  std::string right_context(const concordance_line& line) const;

  // Sorts the lines by order; lines with equal contexts stay in position order.
  void sort(concordance_order order);

 private:
  concordance(const concordance_source& source, std::size_t context);

  const model* model_;
  std::vector<std::string_view> texts_;
  std::size_t context_;
  std::vector<concordance_line> lines_;
};

}  // namespace molan
