// Speed of the segmenter: model load, cutting and tagging, and counting on 1 and 2 threads.
#include <benchmark/benchmark.h>

#include "analysis/ranking.h"
#include "analysis/text_count.h"
#include "corpus.h"
#include "segmenter/model.h"
#include "segmenter/segmenter.h"

namespace {

const molan::model& shared_model() {
  static const molan::model m = molan::model::load(molan::model::default_path());
  return m;
}

void BM_model_load(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(molan::model::load(molan::model::default_path()));
}
BENCHMARK(BM_model_load)->Unit(benchmark::kMillisecond);

void BM_cut(benchmark::State& state, const char* corpus) {
  const std::string& text = molan::bench::corpus(corpus);
  molan::segmenter cutter(shared_model());
  for (auto _ : state) {
    std::size_t tokens = 0;
    cutter.cut(text, [&](const molan::token&) { ++tokens; });
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_cut, prose, "prose")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_cut, poems, "poems")->Unit(benchmark::kMillisecond);

// One long run of an ideograph the dictionary and the HMM know nothing of, cut by the HMM
// at once: 1 MB (333,333 characters) should take well under 10 s, and memory should not
// grow with the run (see the report's /usr/bin/time figures for molan-cli).
void BM_cut_unknown_run(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 333333; ++i) text += "龘";
  molan::segmenter cutter(shared_model());
  for (auto _ : state) {
    std::size_t tokens = 0;
    cutter.cut(text, [&](const molan::token&) { ++tokens; });
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_cut_unknown_run)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_count(benchmark::State& state, const char* corpus) {
  const std::string& text = molan::bench::corpus(corpus);
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(molan::count_text(shared_model(), text, threads));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_count, prose, "prose")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_count, poems, "poems")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Counting a 42 MB text (the prose ten times over) on 1 and 2 threads: two threads should be
// at least 1.6 times as fast as one in wall time.
void BM_count_large(benchmark::State& state) {
  static const std::string text = [] {
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += molan::bench::corpus("prose");
    return ten;
  }();
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(molan::count_text(shared_model(), text, threads));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_count_large)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_rank(benchmark::State& state) {
  const auto counts = molan::count_text(shared_model(), molan::bench::corpus("prose"), 2);
  for (auto _ : state) benchmark::DoNotOptimize(molan::rank_counts(counts));
  state.counters["entries"] = static_cast<double>(counts.size());
}
BENCHMARK(BM_rank)->Unit(benchmark::kMillisecond);

}  // namespace
