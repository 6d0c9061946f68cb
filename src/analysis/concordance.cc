#include "analysis/concordance.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <tuple>

#include "analysis/frequency_analysis.h"
#include "analysis/text_count.h"
#include "segmenter/segmenter.h"
#include "text/utf8.h"

namespace molan {
namespace {

// How a line feed is shown in a context, and where it sorts.
constexpr std::string_view shown_line_feed = "↵";
constexpr UChar32 shown_line_feed_code = 0x21B5;

// A piece of one text, cut on its own.
struct piece {
  std::uint32_t file;
  std::size_t begin, end;
};

// What the search found in one piece. Its lines' offset and line count from the piece's
// start until the lines are placed in their text.
struct piece_result {
  std::vector<concordance_line> lines;
  std::size_t characters = 0;  // in the whole piece
  std::size_t line_feeds = 0;
  bool done = false;
};

// The characters and line feeds of text, which is valid UTF-8 with line feeds only.
void count_characters(std::string_view text, std::size_t& characters, std::size_t& line_feeds) {
  for (char c : text) {
    characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    line_feeds += c == '\n';
  }
}

// For each tag, whether a token of the query's word with that tag is counted: the query
// allows the tag and the tagged word is no stop word.
std::vector<bool> counted_tags(const concordance_source& source, const concordance_query& query) {
  const model& m = source.segmentation_model;
  std::vector<bool> counted(m.tag_count());
  for (std::size_t tag = 0; tag < counted.size(); ++tag) {
    const std::string_view name = m.tag_name(static_cast<tag_id>(tag));
    counted[tag] = (!query.cixing || *query.cixing == name) &&
                   !source.stop_words.contains(tagged_word{query.word, name});
  }
  return counted;
}

// The code point that ends before text[end], moving end before it; a line feed as shown.
UChar32 previous_character(std::string_view text, std::size_t& end) {
  std::size_t begin = end - 1;
  while (begin > 0 && end - begin < 4 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80)
    --begin;
  end = begin;
  const UChar32 c = utf8::next(text, begin);
  return c == '\n' ? shown_line_feed_code : c;
}

// The code point that starts at text[begin], moving begin past it; a line feed as shown.
UChar32 next_character(std::string_view text, std::size_t& begin) {
  const UChar32 c = utf8::next(text, begin);
  return c == '\n' ? shown_line_feed_code : c;
}

// Compares up to limit characters read by step from a and from b: negative when a's come
// first, a shorter run before a longer one that it begins.
template <typename Step>
int compare_characters(std::size_t a, std::size_t a_end, std::size_t b, std::size_t b_end,
                       std::size_t limit, Step step) {
  for (std::size_t n = 0; n < limit; ++n) {
    if (a == a_end || b == b_end) return (a == a_end ? 0 : 1) - (b == b_end ? 0 : 1);
    const UChar32 ca = step(0, a), cb = step(1, b);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// Copies text from begin to end, with each line feed shown.
std::string shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += shown_line_feed;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

concordance_query parse_concordance_query(std::string_view text, const model& m) {
  const std::size_t slash = text.size() > 1 ? text.rfind('/') : std::string_view::npos;
  concordance_query query{std::string(text.substr(0, slash)), std::nullopt};
  if (slash != std::string_view::npos) {
    const std::string_view tag = text.substr(slash + 1);
    bool known = false;
    for (std::size_t t = 0; t < m.tag_count(); ++t)
      known |= m.tag_name(static_cast<tag_id>(t)) == tag;
    if (!known)
      throw query_error("unknown tag: \"" + std::string(tag) + "\" in \"" + std::string(text) +
                        "\"");
    query.cixing = std::string(tag);
  }
  if (query.word.empty()) throw query_error("no word to look for in \"" + std::string(text) + "\"");
  return query;
}

concordance_source source_of(const frequency_analysis& analysis) {
  concordance_source source{analysis.segmentation_model(), {}, analysis.stop_words()};
  for (const source_text& text : analysis.texts()) source.texts.push_back(text.text);
  return source;
}

concordance::concordance(const concordance_source& source, std::size_t context)
    : model_(&source.segmentation_model), texts_(source.texts), context_(context) {}

concordance concordance::find(const concordance_source& source, const concordance_query& query,
                              const concordance_settings& settings, progress_meter* meter,
                              const lines_found& on_lines) {
  concordance result(source, settings.context);
  std::vector<piece> pieces;
  for (std::uint32_t file = 0; file < source.texts.size(); ++file) {
    const std::vector<std::size_t> bounds = piece_bounds(source.texts[file]);
    for (std::size_t p = 0; p + 1 < bounds.size(); ++p)
      pieces.push_back({file, bounds[p], bounds[p + 1]});
    if (meter) meter->add_total(source.texts[file].size());
  }
  const std::vector<bool> counted = counted_tags(source, query);
  const std::string_view word = query.word;

  std::vector<piece_result> results(pieces.size());
  // The pieces before next_placed have their lines in result; the running counts are
  // those of its text up to that piece.
  std::mutex place_lock;
  std::size_t next_placed = 0, characters_before = 0, line_feeds_before = 0;
  const auto place_done_pieces = [&] {
    while (next_placed < pieces.size() && results[next_placed].done) {
      const piece& here = pieces[next_placed];
      piece_result& found = results[next_placed];
      if (next_placed > 0 && pieces[next_placed - 1].file != here.file)
        characters_before = line_feeds_before = 0;
      const std::size_t first_new = result.lines_.size();
      for (concordance_line& line : found.lines) {
        line.offset += characters_before;
        line.line += line_feeds_before + 1;
        result.lines_.push_back(line);
      }
      characters_before += found.characters;
      line_feeds_before += found.line_feeds;
      found = piece_result{{}, 0, 0, true};
      ++next_placed;
      if (on_lines && result.lines_.size() > first_new) on_lines(result, first_new);
    }
  };

  std::atomic<std::size_t> next_piece = 0;
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto work = [&] {
    try {
      segmenter cutter(source.segmentation_model);
      for (std::size_t p; (p = next_piece++) < pieces.size();) {
        const piece& here = pieces[p];
        const std::string_view text = source.texts[here.file];
        const std::string_view cut = text.substr(here.begin, here.end - here.begin);
        piece_result& found = results[p];
        // The characters and line feeds from the piece's start to counted_until.
        std::size_t counted_until = 0;
        cutter.cut(cut, [&](const token& t) {
          if (t.word.size() != word.size() || !counted[t.tag] || t.word != word) return;
          const std::size_t at = static_cast<std::size_t>(t.word.data() - cut.data());
          count_characters(cut.substr(counted_until, at - counted_until), found.characters,
                           found.line_feeds);
          counted_until = at;
          found.lines.push_back({here.file, t.tag, static_cast<std::uint32_t>(t.word.size()),
                                 here.begin + at, found.characters, found.line_feeds});
        });
        count_characters(cut.substr(counted_until), found.characters, found.line_feeds);
        if (meter) meter->done() += cut.size();
        const std::lock_guard lock(place_lock);
        found.done = true;
        place_done_pieces();
        if (meter) meter->check_cancelled();
      }
    } catch (...) {
      // The other threads take no further piece.
      next_piece = pieces.size();
      const std::lock_guard lock(failure_lock);
      if (!failure) failure = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> workers;
    for (unsigned t = 1; t < std::min<std::size_t>(std::max(1u, settings.threads), pieces.size());
         ++t) {
      workers.emplace_back(work);
    }
    work();
  }
  if (failure) std::rethrow_exception(failure);
  return result;
}

std::string_view concordance::word(const concordance_line& line) const {
  return texts_[line.file].substr(line.byte_offset, line.word_size);
}

std::string_view concordance::cixing(const concordance_line& line) const {
  return model_->tag_name(line.tag);
}

std::string concordance::left_context(const concordance_line& line) const {
  const std::string_view text = texts_[line.file];
  std::size_t begin = line.byte_offset;
  for (std::size_t n = 0; n < context_ && begin > 0; ++n) previous_character(text, begin);
  return shown(text.substr(begin, line.byte_offset - begin));
}

std::string concordance::right_context(const concordance_line& line) const {
  const std::string_view text = texts_[line.file];
  const std::size_t begin = line.byte_offset + line.word_size;
  std::size_t end = begin;
  for (std::size_t n = 0; n < context_ && end < text.size(); ++n) next_character(text, end);
  return shown(text.substr(begin, end - begin));
}

void concordance::sort(concordance_order order) {
  const auto by_position = [](const concordance_line& a, const concordance_line& b) {
    return std::tie(a.file, a.byte_offset) < std::tie(b.file, b.byte_offset);
  };
  const auto compare_contexts = [&](const concordance_line& a, const concordance_line& b) {
    const std::string_view texts[] = {texts_[a.file], texts_[b.file]};
    if (order == concordance_order::left) {
      return compare_characters(
          a.byte_offset, 0, b.byte_offset, 0, context_,
          [&](int side, std::size_t& at) { return previous_character(texts[side], at); });
    }
    return compare_characters(
        a.byte_offset + a.word_size, texts[0].size(), b.byte_offset + b.word_size, texts[1].size(),
        context_, [&](int side, std::size_t& at) { return next_character(texts[side], at); });
  };
  std::sort(lines_.begin(), lines_.end(),
            [&](const concordance_line& a, const concordance_line& b) {
              if (order != concordance_order::position) {
                if (const int c = compare_contexts(a, b); c != 0) return c < 0;
              }
              return by_position(a, b);
            });
}

}  // namespace molan
