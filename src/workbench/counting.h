// The workbench's door to the counting and file layers: counting texts with stop words
// through the analysis pipeline (with progress and cancel), and the encodings a text can be
// read in. Exports go straight to the writers molan-cli uses (files/table_export.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/frequency_analysis.h"
#include "analysis/progress.h"
#include "workbench/word_table.h"

namespace molan::workbench {

// The encoding labels the reader offers, in the order the choice boxes show them.
std::vector<std::string> encoding_choices();

// The label under which the file at path most likely decodes: "Unicude" or "utf-8" with a
// byte-order mark, "utf-8" for valid UTF-8, else "gb18030". Throws std::runtime_error when
// the file cannot be read.
std::string guess_encoding(const std::filesystem::path& path);

// What to count.
struct count_request {
  std::vector<text_source> files;
  std::vector<text_source> stop_files;  // their tagged words are left out
  unsigned threads = 1;
};

// The table of the files that could be read, and why the others could not.
struct count_outcome {
  word_table table;
  std::vector<std::string> failures;  // by file of the request; empty when it was counted
};

// Counts request's files as one corpus, in order. A file that cannot be read or decoded is
// reported in failures and left out; a stop-word file that cannot be read throws
// read_error naming it. The meter counts bytes, each file's size once for reading and once
// for cutting; its total is that of the whole request from the start, so the share done
// only grows. Throws work_cancelled when the meter is cancelled.
count_outcome count_files(const count_request& request, progress_meter& meter);

}  // namespace molan::workbench
