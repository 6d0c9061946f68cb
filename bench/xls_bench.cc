// Speed of saving a ranked table as a workbook: 65,535 rows of realistic words.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <deque>
#include <filesystem>

#include "analysis/ranking.h"
#include "files/spreadsheet_export.h"

namespace {

void BM_write_to_excel(benchmark::State& state) {
  // A deque keeps earlier strings in place as more are added at its end, so the views stored in
  // rows stay valid.
  std::deque<std::string> texts;
  std::vector<molan::table_row> rows = molan::fencihuizong({});
  for (std::int64_t i = 0; i < 65535; ++i) {
    const std::string_view word = texts.emplace_back(fmt::format("词语{}", i));
    // For i = 0 this is 100 / 2, written as "50.00000000%".
    const std::string_view share = texts.emplace_back(fmt::format("{:.8f}%", 100.0 / (i + 2)));
    // Every third row, those with i divisible by 3, is tagged "vn"; the others are tagged "n".
    rows.push_back({word, i % 3 ? "n" : "vn", 65535 - i, share});
  }
  const auto file = std::filesystem::temp_directory_path() / "molan-bench.xls";
  for (auto _ : state) molan::write_to_excel(file, rows);
  // The size of the file written by the last iteration.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
  std::filesystem::remove(file);
}
BENCHMARK(BM_write_to_excel)->Unit(benchmark::kMillisecond);

}  // namespace
