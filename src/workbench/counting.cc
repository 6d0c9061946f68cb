#include "workbench/counting.h"

#include <algorithm>
#include <numeric>

#include "files/text_file.h"

namespace molan::workbench {
namespace {

// The installed model, loaded once, with the user dictionaries at user_dicts. These are read
// anew for each count, so that a dictionary edited since counts as it now stands.
std::shared_ptr<const model> model_with(const std::vector<std::filesystem::path>& user_dicts) {
  static const auto installed = std::make_shared<const model>(model::load(model::default_path()));
  if (user_dicts.empty()) return installed;
  return std::make_shared<const model>(model::load(model::default_path(), user_dicts));
}

// The size of source's file on disk; 0 when it cannot be told.
std::size_t size_of(const text_source& source) {
  if (!source.path) return 0;
  std::error_code error;
  const auto size = std::filesystem::file_size(*source.path, error);
  return error ? 0 : static_cast<std::size_t>(size);
}

// The bytes of work the analysis reports for files of size bytes: reading and cutting
// (file_bytes_of undoes it).
std::size_t work_of(std::size_t size) { return 2 * size; }

// The analysis adds the work of its files to the meter's total when it starts on them; the
// total of the whole request is there from the start, so it is taken off just before.
void about_to_add(progress_meter& meter, std::size_t size) {
  meter.set_total(meter.total() - work_of(size));
}

// The table of counts: rows stably sorted by count, largest first, with each file's counts
// and the number of files a word occurs in when there are several files.
word_table ranked_table(const partial_counts& counts) {
  const auto& entries = counts.entries();
  std::vector<std::uint32_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return entries[a].count > entries[b].count;
  });
  word_table t;
  for (const counted_file& file : counts.files()) t.file_names.push_back(file.name);
  t.token_total = counts.tokens();
  t.kept_total = counts.kept();
  const std::size_t files = t.file_names.size();
  if (files > 1) t.file_counts.assign(files, std::vector<std::int64_t>(entries.size()));
  for (std::size_t at = 0; at < order.size(); ++at) {
    const partial_entry& entry = entries[order[at]];
    t.words.emplace_back(entry.word.word);
    t.tags.emplace_back(entry.word.cixing);
    t.counts.push_back(entry.count);
    t.first_seen.push_back(order[at]);
    if (files > 1) {
      for (const file_count& part : entry.files) t.file_counts[part.file][at] = part.count;
      t.document_counts.push_back(static_cast<std::uint32_t>(entry.files.size()));
    }
  }
  return t;
}

}  // namespace

std::vector<std::string> encoding_choices() {
  std::vector<std::string> labels = {std::string(auto_encoding)};
  labels.insert(labels.end(), std::begin(encoding_labels), std::end(encoding_labels));
  return labels;
}

count_outcome count_files(const count_request& request, progress_meter& meter) {
  std::size_t stop_bytes = 0, text_bytes = 0;
  for (const text_source& stop : request.stop_files) stop_bytes += size_of(stop);
  for (const text_source& file : request.files) text_bytes += size_of(file);
  meter.set_total(work_of(stop_bytes + text_bytes));

  frequency_analysis analysis(model_with(request.user_dicts), {std::max(1u, request.threads)});
  for (const text_source& stop : request.stop_files) {
    about_to_add(meter, size_of(stop));
    analysis.add_stop_words(stop, &meter);
  }
  about_to_add(meter, text_bytes);
  std::vector<skipped_text> skipped;
  analysis.add_texts(request.files, &meter, &skipped);

  // Each file of the request was either read, in order, or skipped, in order.
  count_outcome outcome;
  outcome.failures.resize(request.files.size());
  outcome.encodings.resize(request.files.size());
  auto read = analysis.texts().begin();
  auto left_out = skipped.begin();
  for (std::size_t f = 0; f < request.files.size(); ++f) {
    if (left_out != skipped.end() && left_out->source.path == request.files[f].path) {
      outcome.failures[f] = (left_out++)->error;
    } else {
      outcome.encodings[f] = (read++)->source.encoding.value_or("");
    }
  }
  outcome.table = ranked_table(analysis.partial());
  const auto summaries = analysis.segmentation_model().user_dicts();
  outcome.user_dicts.assign(summaries.begin(), summaries.end());
  outcome.analysis = std::make_shared<const frequency_analysis>(std::move(analysis));
  return outcome;
}

}  // namespace molan::workbench
