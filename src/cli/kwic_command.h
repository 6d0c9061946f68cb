// molan-cli --kwic: the concordance of one entry in the counted texts, one tab-separated line
// per occurrence.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <vector>

#include "analysis/frequency_analysis.h"

namespace molan {

// What --kwic and --context ask for; no entry: no concordance.
struct kwic_options {
  std::string entry;  // WORD or WORD/TAG
  std::size_t context = 20;
};

// Adds --kwic and --context to app, into options; --kwic excludes the options that shape the
// ranked table and --tokens.
void add_kwic_options(CLI::App& app, kwic_options& options);

// Prints the concordance of options.entry in the texts of analysis as it is found: per
// occurrence the file's name (from file_names, in the order of the texts), the line, the
// character offset, the left context, the word and the right context, escaped as
// append_tsv_row does; the number of lines goes to standard error. Returns the exit status:
// 2 for an entry that cannot be asked for. Throws write_error.
int print_concordance(const kwic_options& options, const frequency_analysis& analysis,
                      const std::vector<std::string>& file_names, unsigned threads);

}  // namespace molan
