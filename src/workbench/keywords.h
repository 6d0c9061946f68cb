// The keywords of the workbench: the texts of a count that are not marked as reference (the
// target) compared with those that are, or with the partial counts of a reference corpus,
// from the counts the analysis made of each text, as molan-cli compare compares them.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/frequency_analysis.h"
#include "analysis/keyness.h"
#include "analysis/partial_counts.h"

namespace molan::workbench {

// Both sides of a comparison and its rows, which are views into them.
struct keyword_comparison {
  std::shared_ptr<const frequency_analysis> analysis;
  std::optional<partial_counts> reference_file_counts;
  word_counts target, reference;
  std::size_t target_texts = 0, reference_texts = 0;  // texts, or counted files of partial counts
  std::vector<keyness_row> rows;                      // by G², from the largest
};

// What to compare: the texts of analysis whose paths are among reference_paths against
// the others, or, when reference_file is given, every text against the partial counts in
// it (stop words of the analysis left out of them too).
struct keyword_request {
  std::shared_ptr<const frequency_analysis> analysis;
  std::vector<std::filesystem::path> reference_paths;
  std::optional<std::filesystem::path> reference_file;
};

// Compares the two sides of request. Throws keyness_error for a side without a counted
// word, partial_error for partial counts that cannot be read or were counted with another
// model.
std::shared_ptr<const keyword_comparison> compare_keywords(const keyword_request& request);

}  // namespace molan::workbench
