// The workbench's door to the counting and file layers: counting texts with stop words
// through the analysis pipeline (with progress and cancel), and the encodings a text can be
// read in. Exports go straight to the writers molan-cli uses (files/table_export.h).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/frequency_analysis.h"
#include "analysis/progress.h"
#include "files/encoding_detection.h"
#include "segmenter/user_dictionary.h"
#include "workbench/word_table.h"

namespace molan::workbench {

// The encoding labels a text can be read with, in the order the choice boxes show them:
// auto_encoding (each file's own, told from its bytes as molan-cli does), then every
// encoding the reader knows.
std::vector<std::string> encoding_choices();

// What to count.
struct count_request {
  std::vector<text_source> files;
  std::vector<text_source> stop_files;  // their tagged words are left out
  unsigned threads = 1;
  std::vector<std::filesystem::path> user_dicts = {};  // applied in order, as molan-cli does
};

// The table of the files that could be read, and why the others could not.
struct count_outcome {
  word_table table;
  // By file of the request: why it could not be read (empty when it was counted), and the
  // encoding it was read with (told from its bytes for auto_encoding; empty when not read).
  std::vector<std::string> failures;
  std::vector<std::string> encodings;
  // The texts read and their counts, kept for the concordance and the keywords.
  std::shared_ptr<const frequency_analysis> analysis;
  // What was read from each user dictionary of the request, in order.
  std::vector<user_dict_summary> user_dicts;
};

// Counts request's files as one corpus, in order. A file that cannot be read or decoded is
// reported in failures and left out; a stop-word file that cannot be read throws read_error
// naming it, and a user dictionary that cannot be read or is no valid UTF-8 throws
// user_dict_error naming it, before anything is counted. The meter counts bytes, each file's
// size once for reading and once for cutting; its total is that of the whole request from
// the start, so the share done only grows. Throws work_cancelled when the meter is cancelled.
count_outcome count_files(const count_request& request, progress_meter& meter);

// The bytes of files that an amount of count_files' meter stands for.
inline std::size_t file_bytes_of(std::size_t work) { return work / 2; }

}  // namespace molan::workbench
