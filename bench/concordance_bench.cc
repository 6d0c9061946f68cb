// Speed of the concordance beside counting the same text, the wait for its first lines, and
// the keyword comparison of two counts.
#include <benchmark/benchmark.h>

#include "analysis/concordance.h"
#include "analysis/keyness.h"
#include "analysis/text_count.h"
#include "corpus.h"
#include "segmenter/model.h"

namespace {

// Loaded on first use and shared by every benchmark here, so the load is never inside a timed
// loop.
const molan::model& shared_model() {
  static const molan::model m = molan::model::load(molan::model::default_path());
  return m;
}

const molan::stop_set no_stop_words;

// Counting the text, for comparison: the concordance cuts it once more.
void BM_count(benchmark::State& state) {
  const std::string& text = molan::bench::corpus("prose");
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        molan::count_text(shared_model(), text, static_cast<unsigned>(state.range(0))));
  }
  // Bytes are the corpus size per iteration, the same as in BM_concordance, so the two throughputs
  // compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// The argument is the thread count; wall time is reported because CPU time would add up the
// threads.
BENCHMARK(BM_count)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_concordance(benchmark::State& state) {
  const std::string& text = molan::bench::corpus("prose");
  const molan::concordance_source source{shared_model(), {text}, no_stop_words};
  std::size_t lines = 0;
  for (auto _ : state) {
    // state.range(0) goes in the second place of the last braces, where BM_concordance_first_lines
    // fixes 2.
    const auto found = molan::concordance::find(source, {"的", std::nullopt},
                                                {20, static_cast<unsigned>(state.range(0))});
    // Only the last iteration's line count survives, reported as the "lines" counter.
    lines = found.lines().size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_concordance)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Until the first lines are handed out; the search is stopped there.
void BM_concordance_first_lines(benchmark::State& state) {
  const std::string& text = molan::bench::corpus("prose");
  const molan::concordance_source source{shared_model(), {text}, no_stop_words};
  // A type of its own, so the catch below takes only the throw from this callback and lets any
  // other exception through.
  struct stop {};
  for (auto _ : state) {
    try {
      // The callback throws on its first call, so find unwinds as soon as lines are first handed
      // out; each iteration times only that wait.
      molan::concordance::find(source, {"的", std::nullopt}, {20, 2}, nullptr,
                               [](const molan::concordance&, std::size_t) { throw stop{}; });
    } catch (const stop&) {
    }
  }
}
// No Arg: the threads are fixed in the call.
BENCHMARK(BM_concordance_first_lines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_keyness(benchmark::State& state) {
  // Both counts are made before the loop, so only compare_counts is timed.
  const auto target = molan::count_text(shared_model(), molan::bench::corpus("poems"), 2);
  const auto reference = molan::count_text(shared_model(), molan::bench::corpus("prose"), 2);
  for (auto _ : state) benchmark::DoNotOptimize(molan::compare_counts(target, reference));
  // The sum of both counts' entries, the size of the comparison's input.
  state.counters["entries"] = static_cast<double>(target.size() + reference.size());
}
BENCHMARK(BM_keyness)->Unit(benchmark::kMillisecond);

}  // namespace
