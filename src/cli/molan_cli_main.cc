// molan-cli: the word-frequency count of 墨岚 without dialogs, for scripts and large corpora.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <thread>

#include "analysis/console_dump.h"
#include "analysis/corpus_table.h"
#include "analysis/frequency_analysis.h"
#include "analysis/heap_setup.h"
#include "analysis/partial_file.h"
#include "cli/compare_command.h"
#include "cli/corpus_files.h"
#include "cli/kwic_command.h"
#include "cli/output.h"
#include "cli/picture_options.h"
#include "cli/tsv.h"
#include "cli/user_model.h"
#include "files/atomic_file.h"
#include "files/delimited_text.h"
#include "files/encoding_detection.h"
#include "files/table_export.h"
#include "files/text_file.h"
#include "segmenter/segmenter.h"

namespace {

// Every option of the main command and of merge; compare and the picture options keep theirs in
// their own members.
struct options {
  std::vector<std::filesystem::path> files;
  std::string encoding = "utf-8";
  std::string glob = molan::default_corpus_glob;
  bool skip_bad = false;
  std::filesystem::path stop_file;
  std::vector<std::filesystem::path> user_dicts;
  std::string stop_encoding = "utf-8";
  // hardware_concurrency may return 0, hence the floor of one thread.
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::string format = "tsv";
  std::filesystem::path xls_file;
  std::vector<std::filesystem::path> out_files;
  std::filesystem::path partial_file;
  bool per_file = false;
  bool per_million = false;
  bool tokens = false;
  bool tag_names = false;
  std::vector<std::filesystem::path> partials;  // to merge
  molan::kwic_options kwic;
  molan::compare_options compare;
  molan::picture_options pictures;
};

// Whether the table has columns beyond the ranked table's.
bool corpus_columns(const options& o) { return o.per_file || o.per_million; }

// Prints every tagged word of the texts in order, as it is cut.
int print_tokens(const options& o, const molan::model& model) {
  // Neither the stop file nor the counts are used here; each file is read in turn and cut with a
  // new segmenter.
  std::string out;
  std::int64_t count = 0;
  for (const std::filesystem::path& file : molan::corpus_files(o.files, o.glob)) {
    const molan::source_text text = molan::read_source({file, o.encoding});
    molan::segmenter(model).cut(text.text, [&](const molan::token& t) {
      molan::append_tsv_row(out, {t.word, model.tag_name(t.tag)});
      ++count;
      // The buffer is written out once it passes 64 KiB, so memory stays bounded on a large
      // corpus.
      if (out.size() > (1 << 16)) {
        molan::write_standard_output(out);
        out.clear();
      }
    });
  }
  molan::write_standard_output(out);
  molan::flush_standard_output();
  std::cerr << fmt::format("tokens: {}\n", count);
  return 0;
}

// Fails, before any long work, on an output that cannot be written.
void check_outputs(const options& o) {
  if (!o.xls_file.empty()) molan::check_writable(o.xls_file);
  for (const std::filesystem::path& out : o.out_files) {
    molan::export_format_of(out);
    molan::check_writable(out);
  }
  if (!o.partial_file.empty()) molan::check_writable(o.partial_file);
  // Picture outputs are checked too, so a bad picture path also fails before the count.
  molan::check_pictures(o.pictures);
}

// Writes the table to the workbook and every --out file; a write that fails is reported and
// the others are still made. Returns whether all were written.
bool export_tables(const options& o, const molan::partial_counts& counts) {
  std::vector<std::filesystem::path> paths = o.out_files;
  // The workbook goes first, before the --out files in their given order.
  if (!o.xls_file.empty()) paths.insert(paths.begin(), o.xls_file);
  if (paths.empty()) return true;
  // One table is built for all the paths. Unlike the printed one, it has no tag-name column.
  const molan::corpus_table table(counts, {.per_file = o.per_file, .per_million = o.per_million});
  bool written = true;
  for (const std::filesystem::path& path : paths) {
    try {
      for (const std::string& notice : molan::export_table(path, table.rows())) {
        std::cerr << notice << '\n';
      }
    } catch (const std::exception& e) {
      std::cerr << "molan-cli: " << e.what() << '\n';
      written = false;
    }
  }
  return written;
}

// Whether the counts of each file are needed, beyond the ranked rows.
bool needs_file_counts(const options& o) {
  // Per-file counts are gathered only when some output uses them.
  return corpus_columns(o) || !o.out_files.empty() || !o.xls_file.empty() ||
         !o.partial_file.empty();
}

// The totals reported on standard error.
struct totals {
  std::int64_t tokens = 0, kept = 0;
  std::size_t entries = 0, files = 0;
};

// Exports and prints the table of counts, whose ranked rows are rows, unless a partial is
// written instead; then the totals. Counts may be null when needs_file_counts is false.
// Returns the exit status.
int report(const options& o, const molan::partial_counts* counts,
           const std::vector<molan::ranked_row>& rows, const totals& sums) {
  // A null counts means nothing is exported, which needs_file_counts allows only when there are no
  // files to save.
  const bool exported = !counts || export_tables(o, *counts);
  // The table is printed even when a picture could not be drawn.
  const bool drawn = molan::draw_pictures(rows, o.pictures) == 0;
  if (!o.partial_file.empty()) {
    // counts is not null here, since a partial file makes needs_file_counts true.
    molan::write_file_atomically(o.partial_file, molan::partial_text(*counts));
  } else if (corpus_columns(o)) {
    const molan::corpus_table table(
        *counts, {.tag_names = o.tag_names, .per_file = o.per_file, .per_million = o.per_million});
    molan::write_standard_output(molan::tsv_text(table.rows()));
  } else {
    molan::write_standard_output(o.format == "repr" ? molan::ranked_rows_line(rows)
                                                    : molan::ranked_rows_tsv(rows, o.tag_names));
  }
  molan::flush_standard_output();
  std::cerr << fmt::format("tokens: {}\nkept: {}\nentries: {}\n", sums.tokens, sums.kept,
                           sums.entries);
  if (sums.files > 1) std::cerr << fmt::format("files: {}\n", sums.files);
  // Status 1 when any save or drawing failed, even though the table was still written.
  return exported && drawn ? 0 : 1;
}

int run(const options& o) {
  // The model is loaded first, since --tokens needs it but none of the other outputs.
  auto model = molan::installed_model(o.user_dicts);
  if (o.tokens) return print_tokens(o, *model);

  // What can fail without the texts is tried before the long count.
  check_outputs(o);
  // The texts are only kept for a concordance.
  molan::frequency_analysis analysis(model,
                                     {.threads = o.threads, .keep_texts = !o.kwic.entry.empty()});
  if (!o.stop_file.empty()) analysis.add_stop_words({o.stop_file, o.stop_encoding});
  std::vector<molan::text_source> sources;
  for (const std::filesystem::path& file : molan::corpus_files(o.files, o.glob)) {
    sources.push_back({file, o.encoding});
  }
  std::vector<molan::skipped_text> skipped;
  analysis.add_texts(sources, nullptr, o.skip_bad ? &skipped : nullptr);
  for (const molan::skipped_text& text : skipped) std::cerr << "skipped: " << text.error << '\n';
  if (o.encoding == molan::auto_encoding) {
    // With auto, each text's encoding is reported as detected from its bytes.
    for (const molan::source_text& text : analysis.texts()) {
      std::cerr << fmt::format("encoding: {}\t{}\n", *text.source.encoding,
                               text.source.path->string());
    }
  }
  // Skipped files do not count, so a run where every file was skipped still fails.
  if (analysis.texts().empty()) throw molan::read_error("read error: no file could be read");
  if (!o.kwic.entry.empty()) {
    std::vector<std::string> names;
    // The names follow analysis.texts(), not sources, so skipped files take no place and the text
    // indices of the lines match.
    for (const molan::source_text& text : analysis.texts())
      names.push_back(text.source.path->string());
    return molan::print_concordance(o.kwic, analysis, names, o.threads);
  }

  std::optional<molan::partial_counts> counts;
  if (needs_file_counts(o)) counts = analysis.partial();
  return report(o, counts ? &*counts : nullptr, analysis.ranked_rows(),
                {analysis.token_total(), analysis.kept_total(), analysis.counts().size(),
                 analysis.texts().size()});
}

// Adds the partial counts and reports them as one run over all their files would.
int merge(const options& o) {
  // The model is loaded before the outputs are checked, so a bad user dictionary fails first.
  const std::uint64_t model_id = molan::installed_model(o.user_dicts)->checksum();
  check_outputs(o);
  const molan::partial_counts counts = molan::merge_partial_files(o.partials);
  if (counts.model_id() != model_id) {
    throw molan::partial_error(fmt::format(
        "partial error: '{}' was counted with the model {:016x}, and this program cuts with the "
        "model {:016x}: its counts are not this program's: {}",
        o.partials[0].string(), counts.model_id(), model_id,
        molan::why_not_this_model(counts.model_id(), o.user_dicts)));
  }
  // The rows are ranked from the merged counts, as run ranks a single count.
  return report(o, &counts, molan::rank_counts(counts.counts()),
                {counts.tokens(), counts.kept(), counts.entries().size(), counts.files().size()});
}

}  // namespace

int main(int argc, char** argv) {
  // Called before any other work.
  molan::prepare_heap();
  options o;
  CLI::App app(
      "墨岚 (molan-cli): counts the words of Chinese texts, tagged by part of speech.\n"
      "  molan-cli [OPTIONS] FILE...     counts the files (a folder: its .txt files) together\n"
      "  molan-cli merge PARTIAL... [OPTIONS]\n"
      "                                  adds partial counts made with --partial");
  std::vector<std::string_view> labels(molan::encoding_labels.begin(),
                                       molan::encoding_labels.end());
  // auto is accepted only by the main command; compare checks against encoding_labels alone.
  labels.push_back(molan::auto_encoding);
  const auto label_check = CLI::IsMember(labels);
  app.add_option("FILE", o.files, "the texts to count; a folder stands for its files");
  app.add_option("--encoding", o.encoding,
                 "the texts' encoding label; auto: told for each file from its bytes")
      ->check(label_check);
  app.add_option("--glob", o.glob, "the names of the files a folder stands for (default: *.txt)");
  app.add_flag("--skip-bad", o.skip_bad,
               "leave out, and report, a file that cannot be read or decoded");
  app.add_option("--stop", o.stop_file, "a stop-word file: its tagged words are not counted");
  app.add_option("--user-dict", o.user_dicts,
                 "a user dictionary (UTF-8, 'word [frequency] [tag]' a line); repeatable, "
                 "applied in order")
      ->allow_extra_args(false);
  app.add_option("--stop-encoding", o.stop_encoding, "the stop-word file's encoding label")
      ->check(label_check);
  app.add_option("--threads", o.threads,
                 "threads to read and cut the texts on (default: all cores)")
      ->check(CLI::Range(1u, 256u));
  app.add_option("--format", o.format, "the ranked table as tsv or as the one-line repr dump")
      ->check(CLI::IsMember({"tsv", "repr"}));
  app.add_option("--xls", o.xls_file, "also save the ranked table as an Excel workbook (.xls)");
  app.add_option("--out", o.out_files,
                 "also save the table in the format of the file's extension: .xls, .xlsx, .csv "
                 "or .tsv (may be given more than once)")
      ->allow_extra_args(false);
  app.add_option("--partial", o.partial_file,
                 "write the counts as partial counts to merge, instead of printing the table");
  app.add_flag("--per-file", o.per_file,
               "add a count column for each file and the column 文档数 (files it occurs in)");
  app.add_flag("--per-million", o.per_million,
               "add the column 每百万词频: the count per million counted tokens");
  app.add_flag("--tag-names", o.tag_names, "add a column with each tag's Chinese name (tsv)");
  app.add_flag("--tokens", o.tokens, "print every tagged word in order instead");
  CLI::App* merge_command =
      app.add_subcommand("merge", "adds partial counts and reports them as one run would");
  merge_command->add_option("PARTIAL", o.partials, "files of partial counts, in corpus order")
      ->required();
  // Options that merge does not know are passed on to the main app, so "merge PARTIAL... --out
  // FILE" works.
  merge_command->fallthrough();
  // Added after --format, --xls, --tag-names and --tokens, so that --kwic can exclude them.
  molan::add_kwic_options(app, o.kwic);
  const CLI::App* compare = molan::add_compare_command(app, o.compare);
  molan::add_picture_options(app, o.pictures);
  try {
    app.parse(argc, argv);
    const bool merging = merge_command->parsed();
    // FILE can only be required after parsing, since both subcommands run without it.
    if (!merging && !compare->parsed() && o.files.empty()) throw CLI::RequiredError("FILE");
    if (merging && !o.files.empty()) {
      throw CLI::ValidationError("merge", "takes partial counts only, no FILE");
    }
    for (const char* text_option : {"--encoding", "--glob", "--skip-bad", "--stop",
                                    "--stop-encoding", "--threads", "--tokens"}) {
      // Text options are read only by the main count, so giving them to merge is refused rather
      // than ignored.
      if (merging && app.count(text_option) > 0) {
        throw CLI::ValidationError(text_option, "does not apply to merge, which reads no text");
      }
    }
    // User dictionaries named before the subcommand apply to it as well.
    o.compare.user_dicts.insert(o.compare.user_dicts.begin(), o.user_dicts.begin(),
                                o.user_dicts.end());
    if (o.format == "repr" && corpus_columns(o)) {
      throw CLI::ValidationError("--format repr", "has no room for --per-file or --per-million");
    }
  } catch (const CLI::ParseError& e) {
    // Help and version exit with 0; every parse error exits with 2.
    return app.exit(e) == 0 ? 0 : 2;
  }
  try {
    if (merge_command->parsed()) return merge(o);
    return compare->parsed() ? molan::run_compare(o.compare) : run(o);
  } catch (const std::exception& e) {
    std::cerr << "molan-cli: " << e.what() << '\n';
    return 1;
  }
}
