// Filtering and sorting a 500,000-row word table as the workbench does while the user types:
// each filter must take well under 200 ms.
#include <benchmark/benchmark.h>

#include <random>

#include "analysis/tag_names.h"
#include "workbench/table_rows.h"

namespace {

using namespace molan::workbench;

// The row count; both the table size and the falling counts below are derived from it.
constexpr std::size_t table_rows_count = 500'000;

// Words of one to four common Chinese characters with legend tags and falling counts.
std::shared_ptr<const word_table> big_table() {
  // Built once, on first call, and shared by every benchmark; the fixed seed 12 gives each run the
  // same words, tags and counts.
  static const auto table = [] {
    auto t = std::make_shared<word_table>();
    std::mt19937 random(12);
    // 3001 code points from U+4E00, both ends included.
    std::uniform_int_distribution<char32_t> han(0x4e00, 0x4e00 + 3000);
    std::uniform_int_distribution<int> length(1, 4);
    const auto legend = molan::tag_legend();
    std::uniform_int_distribution<std::size_t> tag(0, legend.size() - 1);
    for (std::size_t r = 0; r < table_rows_count; ++r) {
      std::u32string word(static_cast<std::size_t>(length(random)), U' ');
      for (char32_t& c : word) c = han(random);
      t->words.push_back(
          QString::fromUcs4(word.data(), static_cast<qsizetype>(word.size())).toStdString());
      t->tags.emplace_back(legend[tag(random)].tag);
      // Counts fall as 5,000,000 / (r + 1) in integer division: row 0 gets 5,000,000, row 1 gets
      // 2,500,000 and the last row gets 10.
      t->counts.push_back(static_cast<std::int64_t>(table_rows_count * 10 / (r + 1)));
      t->first_seen.push_back(static_cast<std::uint32_t>(r));
      t->kept_total += t->counts.back();
    }
    // Nothing is left out here, so the token total equals the kept total.
    t->token_total = t->kept_total;
    return std::shared_ptr<const word_table>(t);
  }();
  return table;
}

const table_rows& rows() {
  // Prepared once, so the filter and sort benchmarks do not time the preparation; BM_PrepareRows
  // times it on its own.
  static const table_rows prepared(big_table());
  return prepared;
}

void run_filter(benchmark::State& state, const row_filter& filter) {
  // The order is sorted once, outside the timed loop, so each iteration times only the filtering.
  const auto order = rows().sorted({column_kind::number}, false);
  std::size_t shown = 0;
  for (auto _ : state) shown = rows().filtered(order, filter).size();
  state.counters["rows_shown"] = static_cast<double>(shown);
  // Items are every row of the order for each iteration, not just the rows shown.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * order.size()));
}

void BM_FilterSubstring(benchmark::State& state) {
  row_filter filter;
  filter.text = QStringLiteral("丁");
  run_filter(state, filter);
}
BENCHMARK(BM_FilterSubstring)->Unit(benchmark::kMillisecond);

void BM_FilterRegex(benchmark::State& state) {
  row_filter filter;
  filter.regex = true;
  filter.text = QStringLiteral("^丁.{1,2}$");
  run_filter(state, filter);
}
BENCHMARK(BM_FilterRegex)->Unit(benchmark::kMillisecond);

void BM_FilterAllAtOnce(benchmark::State& state) {
  row_filter filter;
  filter.text = QStringLiteral("丁");
  // Groups are indexed by tag_group, and false hides that group's rows.
  filter.groups[static_cast<std::size_t>(tag_group::punctuation)] = false;
  filter.groups[static_cast<std::size_t>(tag_group::function_words)] = false;
  filter.min_length = 2;
  filter.min_count = 20;
  run_filter(state, filter);
}
BENCHMARK(BM_FilterAllAtOnce)->Unit(benchmark::kMillisecond);

void BM_SortByWord(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rows().sorted({column_kind::word}, false));
}
BENCHMARK(BM_SortByWord)->Unit(benchmark::kMillisecond);

void BM_SortByCount(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(rows().sorted({column_kind::count}, false));
}
BENCHMARK(BM_SortByCount)->Unit(benchmark::kMillisecond);

void BM_PrepareRows(benchmark::State& state) {
  // Only the preparation is timed here, since big_table is built once and then shared.
  for (auto _ : state) benchmark::DoNotOptimize(table_rows(big_table()));
}
BENCHMARK(BM_PrepareRows)->Unit(benchmark::kMillisecond);

}  // namespace
