#include "analysis/text_count.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace molan {
namespace {

// Whether a new cut starts right after the byte at: after a line feed, whatever precedes
// it, no word, number or CR LF runs on.
bool starts_anew_after(std::string_view text, std::size_t at) { return text[at] == '\n'; }

// The bounds of the pieces text is cut in, of about piece_size bytes each but no more than
// 64: 0, the split points, the text's size.
std::vector<std::size_t> piece_bounds(std::string_view text, std::size_t piece_size) {
  constexpr std::size_t max_pieces = 64;
  std::vector<std::size_t> bounds =
      split_points(text, static_cast<unsigned>(std::min(
                             max_pieces, text.size() / std::max<std::size_t>(piece_size, 1))));
  bounds.insert(bounds.begin(), 0);
  bounds.push_back(text.size());
  return bounds;
}

}  // namespace

std::vector<std::size_t> split_points(std::string_view text, unsigned parts) {
  std::vector<std::size_t> points;
  std::size_t previous = 0;
  for (unsigned part = 1; part < parts; ++part) {
    std::size_t at = std::max(previous, text.size() / parts * part);
    while (at < text.size() && !starts_anew_after(text, at)) ++at;
    if (at + 1 >= text.size()) break;
    points.push_back(at + 1);
    previous = at + 1;
  }
  return points;
}

word_counts count_text(const model& m, std::string_view text, unsigned threads,
                       const piece_done& on_piece, std::size_t piece_size) {
  const std::vector<std::size_t> bounds = piece_bounds(text, piece_size);
  const std::size_t pieces = bounds.size() - 1;
  const std::size_t workers = std::clamp<std::size_t>(threads, 1, pieces);
  // Each thread counts the pieces it takes into a map of its own, and notes which of its
  // entries each piece added. The pieces are taken in text order, so a thread's entries are
  // in order of their first occurrence in the text among its pieces.
  std::vector<word_counts> counts(workers);
  struct piece_entries {
    std::size_t thread, begin, end;
  };
  std::vector<piece_entries> added(pieces);
  std::atomic<std::size_t> next_piece = 0;
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto work = [&](std::size_t thread) {
    try {
      segmenter cutter(m);
      word_counts& into = counts[thread];
      for (std::size_t p; (p = next_piece++) < pieces;) {
        const std::string_view piece = text.substr(bounds[p], bounds[p + 1] - bounds[p]);
        const std::size_t begin = into.size();
        cutter.cut(piece, [&](const token& t) { into.add(tagged(m, t)); });
        added[p] = {thread, begin, into.size()};
        if (on_piece) on_piece(piece.size());
      }
    } catch (...) {
      // The other threads take no further piece.
      next_piece = pieces;
      const std::lock_guard lock(failure_lock);
      if (!failure) failure = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < workers; ++t) helpers.emplace_back(work, t);
    work(0);
  }
  if (failure) std::rethrow_exception(failure);
  if (workers == 1) return std::move(counts[0]);
  // A word's first occurrence in the text is in the first piece that added it to a map: going
  // through the pieces in order, each adds its new words, with all their thread's counts.
  word_counts merged;
  std::size_t most = 0;
  for (const word_counts& c : counts) most += c.size();
  merged.reserve(most);
  for (const piece_entries& piece : added) {
    const auto& entries = counts[piece.thread].entries();
    for (std::size_t e = piece.begin; e < piece.end; ++e) {
      merged.add(entries[e].word, entries[e].count);
    }
  }
  return merged;
}

stop_set stop_words_of(const model& m, std::string_view text, const piece_done& on_piece) {
  stop_set stop_words;
  segmenter cutter(m);
  const std::vector<std::size_t> bounds = piece_bounds(text, default_piece_size);
  for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
    const std::string_view piece = text.substr(bounds[p], bounds[p + 1] - bounds[p]);
    cutter.cut(piece, [&](const token& t) { stop_words.insert(tagged(m, t)); });
    if (on_piece) on_piece(piece.size());
  }
  return stop_words;
}

}  // namespace molan
