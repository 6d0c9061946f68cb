#include "analysis/text_count.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"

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

// The counts of one thread's tokens, in order of first occurrence. Short words (nearly all)
// are keyed by their bytes and tag packed into 16 bytes, so that a token costs one cheap
// hash and finding it reads no text; longer ones by their view and tag.
class token_counts {
 public:
  void add(const token& t) {
    std::uint32_t& slot = t.word.size() <= short_key::most_bytes
                              ? short_index_.try_emplace(short_key(t), no_entry).first->second
                              : long_index_.try_emplace({t.word, t.tag}, no_entry).first->second;
    if (slot == no_entry) {
      slot = static_cast<std::uint32_t>(entries_.size());
      entries_.push_back({t, 0});
    }
    ++entries_[slot].count;
  }

  std::size_t size() const { return entries_.size(); }

  // Adds the entries [begin, end) to counts, in order.
  void add_to(word_counts& counts, const model& m, std::size_t begin, std::size_t end) const {
    for (std::size_t e = begin; e < end; ++e)
      counts.add(tagged(m, entries_[e].word), entries_[e].count);
  }

 private:
  static constexpr std::uint32_t no_entry = UINT32_MAX;

  // A word of up to 14 bytes, its length and its tag.
  struct short_key {
    static constexpr std::size_t most_bytes = 14;
    std::array<std::uint64_t, 2> packed{};

    explicit short_key(const token& t) {
      std::array<char, 16> bytes{};
      std::memcpy(bytes.data(), t.word.data(), t.word.size());
      bytes[14] = static_cast<char>(t.word.size());
      bytes[15] = static_cast<char>(t.tag);
      std::memcpy(packed.data(), bytes.data(), bytes.size());
    }
    friend bool operator==(const short_key&, const short_key&) = default;
    template <typename H>
    friend H AbslHashValue(H state, const short_key& k) {
      return H::combine(std::move(state), k.packed[0], k.packed[1]);
    }
  };

  struct entry {
    token word;
    std::int64_t count;
  };
  std::vector<entry> entries_;
  absl::flat_hash_map<short_key, std::uint32_t> short_index_;
  absl::flat_hash_map<std::pair<std::string_view, tag_id>, std::uint32_t> long_index_;
};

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
  std::vector<token_counts> counts(workers);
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
      token_counts& into = counts[thread];
      for (std::size_t p; (p = next_piece++) < pieces;) {
        const std::string_view piece = text.substr(bounds[p], bounds[p + 1] - bounds[p]);
        const std::size_t begin = into.size();
        cutter.cut(piece, [&](const token& t) { into.add(t); });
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
  // A word's first occurrence in the text is in the first piece that added it to a map: going
  // through the pieces in order, each adds its new words, with all their thread's counts.
  word_counts merged;
  std::size_t most = 0;
  for (const token_counts& c : counts) most += c.size();
  merged.reserve(most);
  for (const piece_entries& piece : added) {
    counts[piece.thread].add_to(merged, m, piece.begin, piece.end);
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
