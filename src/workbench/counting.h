// The workbench's one door to the counting and file layers: reading and decoding texts,
// counting them with stop words on threads (with progress and cancel), and exporting a
// table. Everything the workbench needs from below goes through here.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/word_table.h"

namespace molan::workbench {

// The encoding labels the reader offers, in the order the choice boxes show them.
std::vector<std::string> encoding_choices();

// The label under which the file at path most likely decodes: "Unicude" or "utf-8" with a
// byte-order mark, "utf-8" for valid UTF-8, else "gb18030". Throws std::runtime_error when
// the file cannot be read.
std::string guess_encoding(const std::filesystem::path& path);

// A file and the label to decode it with.
struct text_source {
  std::filesystem::path path;
  std::string encoding;
};

// What to count.
struct count_request {
  std::vector<text_source> files;
  std::vector<text_source> stop_files;  // their tagged words are left out
  unsigned threads = 1;
};

// How far a count has come, read by another thread while it runs; cancel stops it.
struct count_progress {
  std::atomic<std::uint64_t> bytes_done{0};   // of the files' bytes on disk
  std::atomic<std::uint64_t> bytes_total{0};  // set when the count starts
  std::atomic<bool> cancel{false};
};

// The count was cancelled through count_progress::cancel.
class count_cancelled : public std::runtime_error {
 public:
  count_cancelled() : std::runtime_error("count cancelled") {}
};

// The table of the files that could be read, and why the others could not.
struct count_outcome {
  word_table table;
  std::vector<std::string> failures;  // by file of the request; empty when it was counted
};

// Counts request's files as one corpus, in order. A file that cannot be read or decoded is
// reported in failures and left out; a stop-word file that cannot be read throws
// std::runtime_error naming it. Throws count_cancelled when cancelled.
count_outcome count_files(const count_request& request, count_progress& progress);

// The file name extensions export_table can write ("xls").
std::vector<std::string> export_formats();

// Writes rows into a new file at path in the format its extension names, whole or not at
// all. Throws std::runtime_error naming the file and the fault, or the unknown format.
void export_table(const std::filesystem::path& path,
                  const std::vector<std::vector<export_cell>>& rows);

}  // namespace molan::workbench
