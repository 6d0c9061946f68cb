// Speed of merging partial counts: three partial files of n entries each, every entry in two
// of them, merged into 2n entries; and of saving a large table.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

#include "analysis/partial_file.h"
#include "analysis/ranking.h"
#include "files/delimited_text.h"
#include "files/xlsx_export.h"

namespace {

// A folder of the program's own, removed at its end.
struct scratch_folder {
  // The process id in the name keeps runs at the same time from sharing a folder.
  std::filesystem::path location =
      std::filesystem::temp_directory_path() / fmt::format("molan-partial-bench-{}", ::getpid());
  scratch_folder() { std::filesystem::create_directories(location); }
  ~scratch_folder() { std::filesystem::remove_all(location); }
};

// The paths of three partial files of entries_per_partial entries each, written once.
std::vector<std::filesystem::path> partial_files(std::size_t entries_per_partial) {
  // Static, so it lives to the end of the program and its destructor then removes every partial
  // file written.
  static const scratch_folder folder;
  static std::map<std::size_t, std::vector<std::filesystem::path>> written;
  // operator[] adds an empty list for a new size; empty means not yet written, so each size is
  // written once per process.
  std::vector<std::filesystem::path>& paths = written[entries_per_partial];
  if (paths.empty()) {
    for (std::size_t p = 0; p < 3; ++p) {
      std::deque<std::string> words;
      std::vector<molan::tagged_word> tokens;
      for (std::size_t i = 0; i < entries_per_partial; ++i) {
        // ids run from p·n/2: for n = 1000, partial 0 holds 0–999, partial 1 holds 500–1499 and
        // partial 2 holds 1000–1999, so the merge yields 2n distinct words, 500–1499 in two
        // partials and the outer quarters in one.
        const std::size_t id = p * entries_per_partial / 2 + i;
        // A deque never moves its stored strings as it grows, so what each token takes from them
        // stays valid; ids divisible by 3 get "vn", the rest "n".
        tokens.push_back({words.emplace_back(fmt::format("词语{}", id)), id % 3 ? "n" : "vn"});
      }
      molan::partial_counts counts(42);
      // Each partial records one file, numbered from 1, with the token count as its total.
      counts.add_file(fmt::format("第{}部分.txt", p + 1), molan::count_words(tokens),
                      static_cast<std::int64_t>(tokens.size()));
      paths.push_back(folder.location / fmt::format("{}-{}.partial", entries_per_partial, p));
      std::ofstream(paths.back(), std::ios::binary) << molan::partial_text(counts);
    }
  }
  return paths;
}

void BM_merge_partial_files(benchmark::State& state) {
  // The files are written on the first call for a size, before the loop, so only the merge is
  // timed.
  const auto paths = partial_files(static_cast<std::size_t>(state.range(0)));
  std::size_t entries = 0;
  // Only the last merge's entry count is kept, reported as the "entries" counter.
  for (auto _ : state) entries = molan::merge_partial_files(paths).entries().size();
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_merge_partial_files)->Arg(1'000)->Arg(333'334)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_merge_and_rank(benchmark::State& state) {
  const auto paths = partial_files(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const molan::partial_counts merged = molan::merge_partial_files(paths);
    // Unlike BM_merge_partial_files, this also times the ranking of the merged counts.
    benchmark::DoNotOptimize(molan::rank_counts(merged.counts()));
  }
}
BENCHMARK(BM_merge_and_rank)->Arg(1'000)->Arg(333'334)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A ranked table of rows rows with a per-million column.
std::vector<molan::export_row> large_table(std::size_t rows, std::deque<std::string>& texts) {
  // The header row comes first; data rows follow it.
  std::vector<molan::export_row> table = {{"词语", "词性", "数量", "词频占比", "每百万词频"}};
  for (std::size_t i = 0; i < rows; ++i) {
    // Counts fall from rows down to 1, so the rows are already in ranked order.
    const auto count = static_cast<std::int64_t>(rows - i);
    // The formatted strings go into the caller's deque so they outlive this function; row 0 gets a
    // share of 100/2, "50.00000000%", and a per-million value of 1e6/2 = 500000.
    table.push_back({texts.emplace_back(fmt::format("词语{}", i)), i % 3 ? "n" : "vn", count,
                     texts.emplace_back(fmt::format("{:.8f}%", 100.0 / (i + 2))),
                     molan::fixed_decimal{1e6 / (i + 2), 2}});
  }
  return table;
}

void BM_write_xlsx(benchmark::State& state) {
  std::deque<std::string> texts;
  // texts is declared before table so it outlives the rows that take strings from it.
  const auto table = large_table(static_cast<std::size_t>(state.range(0)), texts);
  const auto file =
      std::filesystem::temp_directory_path() / fmt::format("molan-bench-{}.xlsx", ::getpid());
  // Each iteration writes the same file over again.
  for (auto _ : state) molan::write_to_xlsx(file, table);
  // The size of the last file written is reported, and the file is then removed.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
  std::filesystem::remove(file);
}
BENCHMARK(BM_write_xlsx)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_csv_text(benchmark::State& state) {
  std::deque<std::string> texts;
  const auto table = large_table(static_cast<std::size_t>(state.range(0)), texts);
  // Only the CSV text in memory is timed; no file is written.
  for (auto _ : state) benchmark::DoNotOptimize(molan::csv_text(table));
}
BENCHMARK(BM_csv_text)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
