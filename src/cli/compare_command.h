// molan-cli compare: the keywords of target texts against reference texts (or the partial
// counts of a reference corpus), as a table printed and saved.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace molan {

// What the compare subcommand asks for.
struct compare_options {
  std::vector<std::filesystem::path> reference;  // texts, or partial counts files
  std::vector<std::filesystem::path> target;
  std::string encoding = "utf-8";
  std::vector<std::filesystem::path> user_dicts;  // applied in order
  std::filesystem::path stop_file;
  std::string stop_encoding = "utf-8";
  unsigned threads = 1;
  std::vector<std::filesystem::path> out;
  std::optional<double> below_p;
  std::int64_t min_count = 0;
};

// Adds the subcommand "compare" to app, parsing into options; returns it.
CLI::App* add_compare_command(CLI::App& app, compare_options& options);

// Counts both sides, compares them and prints the keyword table as tab-separated lines
// (escaped as append_tsv_row does), saving it to each --out file; the totals go to standard
// error. Returns the exit status. Throws read_error, write_error, partial_error,
// keyness_error, model_error,
// user_dict_error.
int run_compare(const compare_options& options);

}  // namespace molan
