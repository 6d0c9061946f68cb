/*
 * Adds the --kwic and --context options and prints a concordance. The entry is parsed against the
 * analysis's model. concordance::find then reports lines in batches through a callback, which
 * writes each new batch at once.
 */
#include "cli/kwic_command.h"

#include <fmt/format.h>

#include <iostream>

#include "analysis/concordance.h"
#include "cli/output.h"
#include "cli/tsv.h"

namespace molan {

void add_kwic_options(CLI::App& app, kwic_options& options) {
  CLI::Option* kwic =
      app.add_option("--kwic", options.entry,
                     "print every counted occurrence of WORD or WORD/TAG in its context instead");
  for (const char* table_option : {"--format", "--xls", "--tag-names", "--tokens"}) {
    // Only options already added to app can be excluded, so this must run after those options are
    // defined.
    if (CLI::Option* other = app.get_option_no_throw(table_option)) kwic->excludes(other);
  }
  app.add_option("--context", options.context,
                 "characters of context on each side for --kwic (default: 20)")
      ->check(CLI::Range(0, 1000))
      ->needs(kwic);
}

int print_concordance(const kwic_options& options, const frequency_analysis& analysis,
                      const std::vector<std::string>& file_names, unsigned threads) {
  concordance_query query;
  try {
    query = parse_concordance_query(options.entry, analysis.segmentation_model());
  } catch (const query_error& e) {
    std::cerr << "molan-cli: --kwic: " << e.what() << '\n';
    // The same status as a command-line error.
    return 2;
  }
  std::string out;
  // Lines before first_new were printed by an earlier call; out is emptied after each batch.
  const auto print_lines = [&](const concordance& so_far, std::size_t first_new) {
    for (std::size_t i = first_new; i < so_far.lines().size(); ++i) {
      const concordance_line& line = so_far.lines()[i];
      append_tsv_row(out,
                     {file_names[line.file], std::to_string(line.line), std::to_string(line.offset),
                      so_far.left_context(line), so_far.word(line), so_far.right_context(line)});
    }
    write_standard_output(out);
    out.clear();
  };
  const concordance found = concordance::find(source_of(analysis), query,
                                              {options.context, threads}, nullptr, print_lines);
  flush_standard_output();
  std::cerr << fmt::format("lines: {}\n", found.lines().size());
  return 0;
}

}  // namespace molan
