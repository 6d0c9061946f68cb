#include "analysis/text_count.h"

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

}  // namespace

// Pieces much smaller than 64 KiB cost more to hand out than they save; many pieces even
// out the work of the threads, which varies along a text, and let progress show.
std::vector<std::size_t> piece_bounds(std::string_view text) {
  constexpr std::size_t min_piece = 1 << 16;
  constexpr std::size_t max_pieces = 64;
  std::vector<std::size_t> bounds =
      split_points(text, static_cast<unsigned>(std::min(max_pieces, text.size() / min_piece)));
  bounds.insert(bounds.begin(), 0);
  bounds.push_back(text.size());
  return bounds;
}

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

std::vector<word_counts> count_texts(const model& m, std::span<const std::string_view> texts,
                                     unsigned threads, const text_piece_done& on_piece) {
  threads = std::max(1u, threads);
  // Every piece of every text, in order.
  struct piece {
    std::size_t text;
    std::string_view bytes;
  };
  std::vector<piece> pieces;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const std::vector<std::size_t> bounds = piece_bounds(texts[t]);
    for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
      pieces.push_back({t, texts[t].substr(bounds[p], bounds[p + 1] - bounds[p])});
    }
  }
  // One thread counts the pieces in order into a map a text; several count a map a piece,
  // which are merged in order.
  std::vector<word_counts> counts(threads == 1 ? texts.size() : pieces.size());
  std::atomic<std::size_t> next_piece = 0;
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto work = [&] {
    try {
      segmenter cutter(m);
      for (std::size_t p; (p = next_piece++) < pieces.size();) {
        word_counts& into = counts[threads == 1 ? pieces[p].text : p];
        // Room for about the distinct words of a small piece, so that the counts of small
        // texts do not grow step by step; a large piece grows as it needs.
        if (into.size() == 0)
          into.reserve(std::min<std::size_t>(pieces[p].bytes.size() / 16, 4096));
        cutter.cut(pieces[p].bytes, [&](const token& t) { into.add(tagged(m, t)); });
        if (on_piece) on_piece(pieces[p].text, pieces[p].bytes.size());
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
    for (unsigned t = 1; t < std::min<std::size_t>(threads, pieces.size()); ++t) {
      workers.emplace_back(work);
    }
    work();
  }
  if (failure) std::rethrow_exception(failure);
  if (threads == 1) return counts;
  std::vector<word_counts> per_text(texts.size());
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    word_counts& into = per_text[pieces[p].text];
    if (into.size() == 0) {
      into = std::move(counts[p]);
    } else {
      into.merge(counts[p]);
    }
  }
  return per_text;
}

word_counts count_text(const model& m, std::string_view text, unsigned threads,
                       const piece_done& on_piece) {
  const std::string_view texts[] = {text};
  return std::move(count_texts(
      m, texts, threads,
      on_piece ? [&](std::size_t, std::size_t bytes) { on_piece(bytes); } : text_piece_done())[0]);
}

stop_set stop_words_of(const model& m, std::string_view text, const piece_done& on_piece) {
  stop_set stop_words;
  segmenter cutter(m);
  const std::vector<std::size_t> bounds = piece_bounds(text);
  for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
    const std::string_view piece = text.substr(bounds[p], bounds[p + 1] - bounds[p]);
    cutter.cut(piece, [&](const token& t) { stop_words.insert(tagged(m, t)); });
    if (on_piece) on_piece(piece.size());
  }
  return stop_words;
}

}  // namespace molan
