/*
 * Defines the compare subcommand and runs it. The target texts are counted with a
 * frequency_analysis. The reference is counted the same way, or it is built by merging partial
 * counts files that must match the same model. The two counts are compared into keyness rows,
 * filtered and built into one table. Output paths are checked before any counting. Each --out file
 * is saved on its own, and the table is printed to standard output even when a save fails.
 */
#include "cli/compare_command.h"

#include <fmt/format.h>

#include <fstream>
#include <iostream>
#include <thread>

#include "analysis/frequency_analysis.h"
#include "analysis/keyness.h"
#include "analysis/partial_file.h"
#include "analysis/text_count.h"
#include "cli/output.h"
#include "cli/user_model.h"
#include "files/delimited_text.h"
#include "files/table_export.h"
#include "files/text_file.h"

namespace molan {
namespace {

// Whether the file at path begins as partial counts do.
bool is_partial_file(const std::filesystem::path& path) {
  constexpr std::string_view start = "molan-partial\t";
  std::string head(start.size(), '\0');
  std::ifstream file(path, std::ios::binary);
  // A file shorter than the marker leaves the stream failed, so it is read as a text.
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  return file && head == start;
}

// The counts of the reference: its texts counted like the target's, or its partial counts
// files merged, without the stop words.
struct reference_counts {
  // Only one of texts and partial is set by count_reference, depending on what the reference files
  // are.
  std::optional<frequency_analysis> texts;
  std::optional<partial_counts> partial;
  word_counts counts;
};

// Decides by the marker at the start of each reference file. If none is partial, the reference is
// counted as texts with the same model, threads and stop file as the target. If all are partial,
// they are merged and checked against the model's checksum. A mix throws.
void count_reference(const compare_options& o, const std::shared_ptr<const model>& m,
                     const frequency_analysis& target, reference_counts& reference) {
  std::size_t partial_files = 0;
  // Each true adds 1, so this counts the partial files.
  for (const std::filesystem::path& path : o.reference) partial_files += is_partial_file(path);
  if (partial_files == 0) {
    reference.texts.emplace(m, analysis_settings{o.threads});
    if (!o.stop_file.empty()) reference.texts->add_stop_words({o.stop_file, o.stop_encoding});
    std::vector<text_source> sources;
    for (const std::filesystem::path& path : o.reference) sources.push_back({path, o.encoding});
    reference.texts->add_texts(sources);
    reference.counts = reference.texts->counts();
    return;
  }
  if (partial_files != o.reference.size())
    throw partial_error("the reference mixes partial counts files and texts");
  reference.partial.emplace(merge_partial_files(o.reference));
  // Counts made with another model, for example with other user dictionaries, would not match the
  // target's words, so they are refused.
  if (reference.partial->model_id() != m->checksum()) {
    throw partial_error(fmt::format(
        "'{}' was counted with another model than this program's: {}", o.reference.front().string(),
        why_not_this_model(reference.partial->model_id(), o.user_dicts)));
  }
  reference.counts = reference.partial->counts();
  // Partial counts were made without this run's stop words, so the target's stop set is removed
  // from them here. Texts get the stop file directly when they are counted.
  reference.counts.remove(target.stop_words());
}

}  // namespace

CLI::App* add_compare_command(CLI::App& app, compare_options& o) {
  CLI::App* compare = app.add_subcommand(
      "compare", "compare target texts with reference texts: the keywords of the target");
  compare->footer("Example: molan-cli compare --reference REFERENCE... -- TARGET...");
  // hardware_concurrency may return 0, so at least one thread is kept as the default.
  o.threads = std::max(1u, std::thread::hardware_concurrency());
  const auto labels = CLI::IsMember(encoding_labels);
  compare->add_option("--reference", o.reference, "the reference: texts, or partial counts files")
      ->required();
  compare->add_option("FILE", o.target, "the target texts, after --")->required();
  compare->add_option("--encoding", o.encoding, "the texts' encoding label")->check(labels);
  compare
      ->add_option("--user-dict", o.user_dicts,
                   "a user dictionary, applied on both sides; repeatable, applied in order")
      ->allow_extra_args(false);
  compare->add_option("--stop", o.stop_file, "a stop-word file, left out on both sides");
  compare->add_option("--stop-encoding", o.stop_encoding, "the stop-word file's encoding label")
      ->check(labels);
  compare->add_option("--threads", o.threads, "threads to cut the texts on (default: all cores)")
      ->check(CLI::Range(1u, 256u));
  compare->add_option("--out", o.out, "also save the table: .xls, .xlsx, .csv or .tsv");
  compare
      ->add_option("--min-p", o.below_p,
                   "keep only entries with a p-value below P (0.05, 0.01, 0.001, 0.0001)")
      ->check(CLI::Range(0.0, 1.0));
  compare->add_option("--min-count", o.min_count, "keep only entries counted N times in the target")
      ->check(CLI::NonNegativeNumber);
  return compare;
}

int run_compare(const compare_options& o) {
  // What can fail without the texts is tried before the long count.
  for (const std::filesystem::path& path : o.out) {
    export_format_of(path);
    check_writable(path);
  }
  const std::shared_ptr<const model> m = installed_model(o.user_dicts);
  frequency_analysis target(m, {o.threads});
  if (!o.stop_file.empty()) target.add_stop_words({o.stop_file, o.stop_encoding});
  std::vector<text_source> sources;
  for (const std::filesystem::path& path : o.target) sources.push_back({path, o.encoding});
  target.add_texts(sources);
  reference_counts reference;
  // The reference is counted after the target because it needs the target's stop words.
  count_reference(o, m, target, reference);

  const std::vector<keyness_row> rows = filter_keywords(
      compare_counts(target.counts(), reference.counts), {o.below_p, o.min_count, 0});
  const std::vector<export_row> table = keyness_table(rows);
  // Set to 1 when any save fails; the table is still printed and the totals still reported.
  int status = 0;
  for (const std::filesystem::path& path : o.out) {
    try {
      for (const std::string& notice : export_table(path, table)) std::cerr << notice << '\n';
    } catch (const std::exception& e) {
      // The table is printed all the same.
      std::cerr << "molan-cli: " << e.what() << '\n';
      status = 1;
    }
  }
  write_standard_output(tsv_text(table));
  flush_standard_output();
  // The totals are kept tokens on each side and the number of rows left after filtering.
  std::cerr << fmt::format("target: {}\nreference: {}\nentries: {}\n", target.kept_total(),
                           reference.counts.kept_total(), rows.size());
  return status;
}

}  // namespace molan
