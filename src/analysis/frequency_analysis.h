// The whole count of 墨岚 without any user interface, for every front end: reads and decodes
// text files, cuts them into tagged words, counts them, leaves out stop words and ranks the
// counts.
//
// The analysis owns the decoded texts and shares the model; its counts are views into both,
// so they stay valid as long as the analysis lives (moving it keeps them valid too). One
// thread calls it; a progress_meter handed to a call may be read and cancelled from another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/partial_counts.h"
#include "analysis/progress.h"
#include "analysis/ranking.h"
#include "analysis/word_counts.h"
#include "analysis/word_store.h"
#include "segmenter/model.h"

namespace molan {

// A text file to read, and the label of its encoding (no label: the system's default;
// auto_encoding: told from the file's bytes by detect_encoding).
struct text_source {
  std::optional<std::filesystem::path> path;  // no value: no file was chosen, reading fails
  std::optional<std::string> encoding;
};

// A text file read and decoded.
struct source_text {
  text_source source;  // with the label detected when auto_encoding was asked for
  std::string text;    // UTF-8, with line feeds only
};

// The count of one text on its own.
struct text_count {
  word_counts counts;       // its kept entries; views into the text and the model
  std::int64_t tokens = 0;  // the tokens cut from it, stop words included
};

// A text file that was left out because it could not be read or decoded.
struct skipped_text {
  text_source source;
  std::string error;  // the read_error's message, which names the file
};

// Reads and decodes source. Throws read_error.
source_text read_source(const text_source& source);

// How an analysis cuts and counts.
struct analysis_settings {
  unsigned threads = 1;  // to cut and count on
  // Whether the texts are kept, for a concordance. When not, a file of more than two
  // blocks, or a lone file, is read, decoded and counted a block at a time, so that memory
  // does not grow with its size, and its text in texts() is left empty.
  bool keep_texts = true;
  std::size_t block_size = std::size_t{4} << 20;  // bytes
};

class frequency_analysis {
 public:
  frequency_analysis(std::shared_ptr<const model> segmentation_model, analysis_settings settings);
  frequency_analysis(frequency_analysis&&) = default;
  frequency_analysis& operator=(frequency_analysis&&) = default;

  // Reads and decodes each of sources, then cuts and counts them, adding their counts after
  // those made before, in the order given; stop words added so far are left out. The files
  // are read, and cut, several at a time on the threads. With skipped, a file that cannot
  // be read or decoded is left out and added there instead of failing the call. The meter,
  // when given, counts bytes: each file's size once for reading and decoding and once for
  // cutting, added to its total on the call. When the call fails or is cancelled, the
  // analysis stays as it was. Throws read_error, work_cancelled.
  void add_texts(const std::vector<text_source>& sources, progress_meter* meter = nullptr,
                 std::vector<skipped_text>* skipped = nullptr);

  // Reads, decodes and cuts a stop-word file: its tagged words are left out of the counts,
  // of those made before and of those to come. Progress and failure as add_texts.
  void add_stop_words(const text_source& source, progress_meter* meter = nullptr);

  // The texts read, in the order they were added; a text counted a block at a time is
  // empty.
  const std::deque<source_text>& texts() const { return texts_; }
  // The count of each text on its own, stop words left out, in the order of texts().
  const std::deque<text_count>& text_counts() const { return text_counts_; }
  // The model the texts are cut with.
  const model& segmentation_model() const { return *model_; }
  // The tagged words left out of the counts, views into the stop-word texts.
  const stop_set& stop_words() const { return stop_words_; }

  // Every tagged word kept, with its count, in the order of first kept occurrence.
  const word_counts& counts() const {
    return total_is_first_text_ ? text_counts_.front().counts : counts_;
  }
  // The number of tokens cut from the texts, stop words included.
  std::int64_t token_total() const { return token_total_; }
  // The number of tokens kept: the sum of all counts.
  std::int64_t kept_total() const { return counts().kept_total(); }
  // The counts as ranked rows, most frequent first.
  std::vector<ranked_row> ranked_rows() const { return rank_counts(counts(), settings_.threads); }
  // The counts of every text as partial counts, each text a file named by its path.
  partial_counts partial() const;

 private:
  std::shared_ptr<const model> model_;
  analysis_settings settings_;
  // Counts the file of source a block at a time, as count_texts counts its whole text; the
  // words of the count are kept in words_, and auto_encoding in source becomes the label
  // detected. Reports size bytes of progress twice, for reading and cutting. Throws
  // read_error, work_cancelled.
  word_counts count_in_blocks(text_source& source, std::size_t size, progress_meter* meter);
  // The size of the first block a file is read in; the blocks after it grow to block_size.
  std::size_t first_block_size() const { return settings_.block_size / 16; }

  // Deques: the counts view into the texts, which must not move when more are added.
  std::deque<source_text> texts_;
  std::deque<text_count> text_counts_;
  std::deque<std::string> stop_texts_;
  word_store words_;  // the words of the texts counted a block at a time
  stop_set stop_words_;
  word_counts counts_;
  // Whether the one text counted so far holds the total, and counts_ is empty.
  bool total_is_first_text_ = false;
  std::int64_t token_total_ = 0;
};

}  // namespace molan
