/*
 * compare_keywords splits the analysis's per-text counts into target and reference by source path.
 * When a partial counts file is given, it is read and used as the reference instead. The rows come
 * from compare_counts over the two sides. The result also holds the analysis and the partial
 * counts, which the rows point into.
 */
#include "workbench/keywords.h"

#include <algorithm>

#include "analysis/partial_file.h"

namespace molan::workbench {

std::shared_ptr<const keyword_comparison> compare_keywords(const keyword_request& request) {
  auto comparison = std::make_shared<keyword_comparison>();
  keyword_comparison& c = *comparison;
  c.analysis = request.analysis;
  const frequency_analysis& analysis = *request.analysis;
  // The analysis's counts are those of its texts one after another, so merging the counts
  // of some texts in their order counts them as a corpus of their own.
  for (std::size_t t = 0; t < analysis.texts().size(); ++t) {
    const std::optional<std::filesystem::path>& path = analysis.texts()[t].source.path;
    // With a reference file, every text counts as target. A text without a path is always target.
    const bool reference =
        !request.reference_file && path &&
        std::ranges::find(request.reference_paths, *path) != request.reference_paths.end();
    (reference ? c.reference : c.target).merge(analysis.text_counts()[t].counts);
    ++(reference ? c.reference_texts : c.target_texts);
  }
  if (request.reference_file) {
    c.reference_file_counts.emplace(read_partial(*request.reference_file));
    // Partial counts made with a different segmentation model checksum are rejected.
    if (c.reference_file_counts->model_id() != analysis.segmentation_model().checksum()) {
      throw partial_error(
          "'" + request.reference_file->string() +
          "' was counted with another model than this program's (the model includes the "
          "user dictionaries: it was counted with other user dictionaries than "
          "those listed, or with none, or with another model file)");
    }
    c.reference = c.reference_file_counts->counts();
    // The analysis's stop words are removed from the file's counts too, so both sides leave out
    // the same words.
    c.reference.remove(analysis.stop_words());
    c.reference_texts = c.reference_file_counts->files().size();
  }
  c.rows = compare_counts(c.target, c.reference);
  return comparison;
}

}  // namespace molan::workbench
