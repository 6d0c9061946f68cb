// Counting the tagged words of a whole text with the segmenter, on several threads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/tagged_word.h"
#include "analysis/word_counts.h"
#include "segmenter/model.h"
#include "segmenter/segmenter.h"

namespace molan {

// The tagged word of a token; its tag is a view into the model's tag table.
inline tagged_word tagged(const model& m, const token& t) { return {t.word, m.tag_name(t.tag)}; }

// Called after each piece of a text is cut, with the piece's size in bytes, on the thread
// that cut it; what it throws stops the work and is thrown by the function it was given to.
using piece_done = std::function<void(std::size_t bytes)>;

// The size of the pieces a text is cut in by default. Pieces much smaller than 64 KiB cost
// more to hand out than they save; many pieces even out the work of the threads, which
// varies along a text, and let progress show.
inline constexpr std::size_t default_piece_size = 1 << 16;

// The counts of every tagged word of text, cut on up to threads threads in pieces of about
// piece_size bytes (at most 64). The text is split only where a cut starts anew in any
// case, so the result is the same for any number of threads and any piece size. Entries
// are views into text and the model.
word_counts count_text(const model& m, std::string_view text, unsigned threads,
                       const piece_done& on_piece = {},
                       std::size_t piece_size = default_piece_size);

// Called after each piece of one of several texts is cut, with the text's index and the
// piece's size in bytes, as piece_done is.
using text_piece_done = std::function<void(std::size_t text, std::size_t bytes)>;

// The counts of each of texts, each as count_text counts it, cut together on up to threads
// threads, so that many small texts keep the threads as busy as one large text.
std::vector<word_counts> count_texts(const model& m, std::span<const std::string_view> texts,
                                     unsigned threads, const text_piece_done& on_piece = {},
                                     std::size_t piece_size = default_piece_size);

// Gives the lasting view of a word for a count that outlives the word's text.
using word_keeper = std::function<std::string_view(std::string_view word)>;

// Counts one text that comes in blocks, each cut on up to threads threads in pieces of
// about piece_size bytes, split where count_text splits a text, and gives the counts that
// count_text gives for the whole text. With more than one thread, the blocks are cut on
// threads of the counter's own, while the caller goes on to the next block. The threads
// keep their counts from block to block and copies of their words, so that no count views
// into a block once it is cut; the order of first occurrence is found while the pieces are
// counted, and the counts are added at the end.
class block_counter {
 public:
  // Counts into counts, each word new to it entering as the view that keep gives for it;
  // counts and keep are used until finish returns.
  block_counter(const model& m, unsigned threads, word_counts& counts, word_keeper keep,
                std::size_t piece_size = default_piece_size);
  block_counter(block_counter&&) noexcept;
  ~block_counter();

  // Takes the next block of the text to cut and count: text after which a cut starts
  // anew, as after a line feed, or the text's end. The block is taken by swapping it with
  // a string of the counter's, emptied, whose room the caller may reuse: the string of an
  // earlier block, once that is cut, or a new one. With one thread, the block is cut before
  // this returns; with more, the counter holds at most two blocks, and this waits until
  // the one before block is cut. on_piece as for count_text, on the counter's threads.
  // What fails on them is thrown here or by finish; after a failure the counter takes no
  // further blocks.
  void add(std::string& block, const piece_done& on_piece = {});

  // Waits until every block is cut, then adds the counts of the blocks to counts, in order
  // of first occurrence.
  void finish();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// The distinct tagged words of a stop-word text, cut on one thread.
stop_set stop_words_of(const model& m, std::string_view text, const piece_done& on_piece = {});

// The bounds of the pieces a text is counted in, of about piece_size bytes each but no more
// than 64: 0, the split points, the text's size. Cutting each piece on its own gives
// exactly the tokens of cutting the whole text.
std::vector<std::size_t> piece_bounds(std::string_view text,
                                      std::size_t piece_size = default_piece_size);

// Where text may be split into about parts pieces without changing how it is cut: the
// start of each piece after the first, ascending.
std::vector<std::size_t> split_points(std::string_view text, unsigned parts);

}  // namespace molan
