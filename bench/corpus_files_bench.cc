// Speed of counting a corpus of many small files against one file of the same text: the
// whole analysis (read, decode, cut, count) on every core. The wall time shows how busy the
// cores are kept, the CPU time (of all threads) what the work costs, which a shared machine
// disturbs less. Compare the medians of interleaved repetitions:
//   corpus_files_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "analysis/frequency_analysis.h"
#include "analysis/text_count.h"
#include "corpus.h"

namespace {

constexpr std::size_t file_count = 1000;
constexpr std::size_t corpus_bytes = 4 << 20;

// The same text as one file and as file_count files cut at line ends, written once.
struct corpus_files {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / fmt::format("molan-files-bench-{}", ::getpid());
  std::vector<molan::text_source> one, many;
  std::size_t bytes = 0;

  corpus_files() {
    std::filesystem::create_directories(folder / "many");
    std::string text = molan::bench::corpus("prose");
    text = text.substr(0, text.find('\n', std::min(text.size() - 1, corpus_bytes)) + 1);
    bytes = text.size();
    std::ofstream(folder / "one.txt", std::ios::binary) << text;
    one.push_back({folder / "one.txt", "utf-8"});
    for (std::size_t i = 0, at = 0; i < file_count; ++i) {
      std::size_t end = i + 1 == file_count
                            ? text.size()
                            : text.find('\n', text.size() * (i + 1) / file_count) + 1;
      end = std::max(end, at);
      const auto path = folder / "many" / fmt::format("{:04}.txt", i);
      std::ofstream(path, std::ios::binary) << text.substr(at, end - at);
      many.push_back({path, "utf-8"});
      at = end;
    }
  }
  ~corpus_files() { std::filesystem::remove_all(folder); }
};

const corpus_files& files() {
  static const corpus_files f;
  return f;
}

std::shared_ptr<const molan::model> shared_model() {
  static const auto m =
      std::make_shared<const molan::model>(molan::model::load(molan::model::default_path()));
  return m;
}

unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

void count(benchmark::State& state, const std::vector<molan::text_source>& sources) {
  for (auto _ : state) {
    molan::frequency_analysis analysis(shared_model(), {cores()});
    analysis.add_texts(sources);
    benchmark::DoNotOptimize(analysis.kept_total());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files().bytes));
}

void BM_one_file(benchmark::State& state) { count(state, files().one); }
void BM_many_files(benchmark::State& state) { count(state, files().many); }

// What counting the files one after the other, each on every core, costs: a small file is
// one piece, so all but one core stay idle.
void BM_many_files_one_at_a_time(benchmark::State& state) {
  for (auto _ : state) {
    molan::word_counts total;
    std::vector<molan::source_text> texts;
    for (const molan::text_source& source : files().many) {
      texts.push_back(molan::read_source(source));
      total.merge(molan::count_text(*shared_model(), texts.back().text, cores()));
    }
    benchmark::DoNotOptimize(total.kept_total());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files().bytes));
}

BENCHMARK(BM_one_file)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_many_files)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_many_files_one_at_a_time)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
