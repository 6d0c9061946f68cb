// The interactive run of 墨岚: from the welcome boxes through reading, cutting and counting
// a text (and leaving out stop words) to the ranked table and the saved workbook.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

#include "flow/dialogs.h"

namespace molan {

struct run_settings {
  std::filesystem::path model_file;  // the segmenter's model
  unsigned threads = 1;              // to cut and count on
  // User dictionaries, applied in order; each is reported on the console once loaded.
  std::vector<std::filesystem::path> user_dicts;
};

// Runs the whole interaction with ui, writing the progress lines to console. Returns the
// exit status: 0 when the run ended normally, 1 when it ended after an error report.
int run_molan(dialogs& ui, std::ostream& console, const run_settings& settings);

}  // namespace molan
