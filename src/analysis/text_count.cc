#include "analysis/text_count.h"

#include <atomic>
#include <thread>
#include <vector>

namespace molan {
namespace {

// Whether a new cut starts right after the byte at: after a line feed, whatever precedes
// it, no word, number or CR LF runs on.
bool starts_anew_after(std::string_view text, std::size_t at) { return text[at] == '\n'; }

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
                       std::atomic<std::size_t>* bytes_done) {
  // Pieces much smaller than this cost more to hand out than they save. Many pieces even
  // out the work of the threads, which varies along a text, and let progress show.
  constexpr std::size_t min_piece = 1 << 16;
  constexpr std::size_t max_pieces = 64;
  threads = std::max(1u, threads);
  std::vector<std::size_t> bounds =
      split_points(text, static_cast<unsigned>(std::min(max_pieces, text.size() / min_piece)));
  bounds.insert(bounds.begin(), 0);
  bounds.push_back(text.size());

  const std::size_t pieces = bounds.size() - 1;
  // One thread counts the pieces in order into one map; several count a map a piece, which
  // are merged in order.
  std::vector<word_counts> counts(threads == 1 ? 1 : pieces);
  std::atomic<std::size_t> next_piece = 0;
  const auto work = [&] {
    segmenter cutter(m);
    for (std::size_t p; (p = next_piece++) < pieces;) {
      const std::string_view piece = text.substr(bounds[p], bounds[p + 1] - bounds[p]);
      word_counts& into = counts[std::min(p, counts.size() - 1)];
      cutter.cut(piece, [&](const token& t) { into.add(tagged(m, t)); });
      if (bytes_done) *bytes_done += piece.size();
    }
  };
  {
    std::vector<std::jthread> workers;
    for (unsigned t = 1; t < std::min<std::size_t>(threads, pieces); ++t) {
      workers.emplace_back(work);
    }
    work();
  }
  for (std::size_t p = 1; p < counts.size(); ++p) counts[0].merge(counts[p]);
  return std::move(counts[0]);
}

stop_set stop_words_of(const model& m, std::string_view text) {
  stop_set stop_words;
  segmenter(m).cut(text, [&](const token& t) { stop_words.insert(tagged(m, t)); });
  return stop_words;
}

}  // namespace molan
