// molan-cli: the word-frequency count of 墨岚 without dialogs, for scripts and large corpora.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <thread>

#include "analysis/console_dump.h"
#include "analysis/frequency_analysis.h"
#include "cli/output.h"
#include "cli/picture_options.h"
#include "cli/tsv.h"
#include "files/spreadsheet_export.h"
#include "files/text_file.h"
#include "segmenter/segmenter.h"

namespace {

struct options {
  std::filesystem::path file;
  std::string encoding = "utf-8";
  std::filesystem::path stop_file;
  std::string stop_encoding = "utf-8";
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::string format = "tsv";
  std::filesystem::path xls_file;
  bool tokens = false;
  bool tag_names = false;
  molan::picture_options pictures;
};

// Prints every tagged word of the text in order, as it is cut.
int print_tokens(const options& o, const molan::model& model) {
  const molan::source_text text = molan::read_source({o.file, o.encoding});
  std::string out;
  std::int64_t count = 0;
  molan::segmenter(model).cut(text.text, [&](const molan::token& t) {
    molan::append_tsv_row(out, {t.word, model.tag_name(t.tag)});
    ++count;
    if (out.size() > (1 << 16)) {
      molan::write_standard_output(out);
      out.clear();
    }
  });
  molan::write_standard_output(out);
  molan::flush_standard_output();
  std::cerr << fmt::format("tokens: {}\n", count);
  return 0;
}

int run(const options& o) {
  auto model =
      std::make_shared<const molan::model>(molan::model::load(molan::model::default_path()));
  if (o.tokens) return print_tokens(o, *model);

  // What can fail without the text is tried before the long count.
  if (!o.xls_file.empty()) molan::check_writable(o.xls_file);
  molan::check_pictures(o.pictures);
  molan::frequency_analysis analysis(model, {o.threads});
  if (!o.stop_file.empty()) analysis.add_stop_words({o.stop_file, o.stop_encoding});
  analysis.add_texts({{o.file, o.encoding}});

  const auto rows = analysis.ranked_rows();
  int status = 0;
  if (!o.xls_file.empty()) {
    try {
      const auto summary = molan::write_to_excel(o.xls_file, molan::fencihuizong(rows));
      for (const std::string& notice : molan::export_notices(summary)) std::cerr << notice << '\n';
    } catch (const std::exception& e) {
      // The table is printed all the same.
      std::cerr << "molan-cli: " << e.what() << '\n';
      status = 1;
    }
  }
  if (molan::draw_pictures(rows, o.pictures) != 0) status = 1;  // the table is printed still
  molan::write_standard_output(o.format == "repr" ? molan::ranked_rows_line(rows)
                                                  : molan::ranked_rows_tsv(rows, o.tag_names));
  molan::flush_standard_output();
  std::cerr << fmt::format("tokens: {}\nkept: {}\nentries: {}\n", analysis.token_total(),
                           analysis.kept_total(), analysis.counts().size());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  CLI::App app("墨岚 (molan-cli): counts the words of a Chinese text, tagged by part of speech.");
  const auto labels = CLI::IsMember(molan::encoding_labels);
  app.add_option("FILE", o.file, "the text to count")->required();
  app.add_option("--encoding", o.encoding, "the text's encoding label")->check(labels);
  app.add_option("--stop", o.stop_file, "a stop-word file: its tagged words are not counted");
  app.add_option("--stop-encoding", o.stop_encoding, "the stop-word file's encoding label")
      ->check(labels);
  app.add_option("--threads", o.threads, "threads to cut the text on (default: all cores)")
      ->check(CLI::Range(1u, 256u));
  app.add_option("--format", o.format, "the ranked table as tsv or as the one-line repr dump")
      ->check(CLI::IsMember({"tsv", "repr"}));
  app.add_option("--xls", o.xls_file, "also save the ranked table as an Excel workbook (.xls)");
  app.add_flag("--tag-names", o.tag_names, "add a column with each tag's Chinese name (tsv)");
  app.add_flag("--tokens", o.tokens, "print every tagged word in order instead");
  molan::add_picture_options(app, o.pictures);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  try {
    return run(o);
  } catch (const std::exception& e) {
    std::cerr << "molan-cli: " << e.what() << '\n';
    return 1;
  }
}
