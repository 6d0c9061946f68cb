// Speed of the segmenter: model load, cutting and tagging, and counting on 1 and 2 threads.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "analysis/frequency_analysis.h"
#include "analysis/ranking.h"
#include "analysis/text_count.h"
#include "corpus.h"
#include "segmenter/char_class.h"
#include "segmenter/model.h"
#include "segmenter/pos_hmm.h"
#include "segmenter/route.h"
#include "segmenter/segmenter.h"
#include "text/utf8.h"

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

// Cutting as one run of a program does: with a new segmenter, nothing remembered from before.
void BM_cut_once(benchmark::State& state, const char* corpus) {
  const std::string& text = molan::bench::corpus(corpus);
  for (auto _ : state) {
    molan::segmenter cutter(shared_model());
    std::size_t tokens = 0;
    cutter.cut(text, [&](const molan::token&) { ++tokens; });
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_cut_once, prose, "prose")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_cut_once, poems, "poems")->Unit(benchmark::kMillisecond);

// The dictionary route alone, on every run of word characters of a corpus, as the segmenter
// splits the text into runs.
void BM_route(benchmark::State& state, const char* corpus) {
  const std::string& text = molan::bench::corpus(corpus);
  std::vector<std::string_view> runs;
  std::vector<std::vector<std::uint32_t>> starts;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t begin = i;
    std::vector<std::uint32_t> run_starts;
    while (i < text.size()) {
      std::size_t next = i;
      const auto c = static_cast<char32_t>(molan::utf8::next(text, next));
      if (!molan::char_class::is_word_char(c)) break;
      run_starts.push_back(static_cast<std::uint32_t>(i - begin));
      i = next;
    }
    if (i == begin) {
      molan::utf8::next(text, i);
      continue;
    }
    run_starts.push_back(static_cast<std::uint32_t>(i - begin));
    runs.push_back(std::string_view(text).substr(begin, i - begin));
    starts.push_back(std::move(run_starts));
  }
  molan::route_finder routes(shared_model());
  for (auto _ : state) {
    std::size_t steps = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) steps += routes.find(runs[r], starts[r]).size();
    benchmark::DoNotOptimize(steps);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_route, prose, "prose")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_route, poems, "poems")->Unit(benchmark::kMillisecond);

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

// The runs of ideographs of a corpus (whole lines, longer than the runs the dictionary
// leaves the part-of-speech HMM), and how many characters they hold.
struct han_runs {
  std::vector<std::string_view> runs;
  std::size_t characters = 0;
};

han_runs han_runs_of(const std::string& text) {
  han_runs found;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const auto c = static_cast<char32_t>(molan::utf8::next(text, i));
    if (c >= molan::model_format::first_han && c <= molan::model_format::last_han) {
      ++found.characters;
      continue;
    }
    if (at > start) found.runs.push_back(std::string_view(text).substr(start, at - start));
    start = i;
  }
  if (text.size() > start) found.runs.push_back(std::string_view(text).substr(start));
  return found;
}

// The part-of-speech HMM alone, on every run of ideographs of a corpus: what one step of its
// search costs. On the poems, with the runs it remembers from the iterations before; on the
// poems once, with a new search each time and nothing remembered: the search itself.
void BM_pos_hmm(benchmark::State& state, const char* corpus, bool remembering) {
  const han_runs runs = han_runs_of(molan::bench::corpus(corpus));
  std::optional<molan::pos_hmm> kept;
  if (remembering) kept.emplace(shared_model());
  for (auto _ : state) {
    std::optional<molan::pos_hmm> fresh;
    molan::pos_hmm& hmm = remembering ? *kept : fresh.emplace(shared_model());
    std::size_t states = 0;
    for (const std::string_view run : runs.runs)
      hmm.best_states(run, [&](molan::state_id) { ++states; });
    benchmark::DoNotOptimize(states);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * runs.characters));
}
BENCHMARK_CAPTURE(BM_pos_hmm, poems, "poems", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pos_hmm, poems_once, "poems-once", false)->Unit(benchmark::kMillisecond);

// The page faults of the process so far: fresh memory touched costs one a page.
double page_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

void BM_count(benchmark::State& state, const char* corpus) {
  const std::string& text = molan::bench::corpus(corpus);
  const auto threads = static_cast<unsigned>(state.range(0));
  const double faults_before = page_faults();
  for (auto _ : state) {
    benchmark::DoNotOptimize(molan::count_text(shared_model(), text, threads));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["faults"] =
      benchmark::Counter(page_faults() - faults_before, benchmark::Counter::kAvgIterations);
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
BENCHMARK_CAPTURE(BM_count, poems_once, "poems-once")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The prose ten times over: 42 MB.
const std::string& large_text() {
  static const std::string text = [] {
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += molan::bench::corpus("prose");
    return ten;
  }();
  return text;
}

// Counting a 42 MB text on 1 and 2 threads: two threads should be at least 1.6 times as fast
// as one in wall time.
void BM_count_large(benchmark::State& state) {
  const std::string& text = large_text();
  const auto threads = static_cast<unsigned>(state.range(0));
  const double faults_before = page_faults();
  for (auto _ : state) {
    benchmark::DoNotOptimize(molan::count_text(shared_model(), text, threads));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["faults"] =
      benchmark::Counter(page_faults() - faults_before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_count_large)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 42 MB text as molan-cli counts it from a file: read, decoded and counted a block at a
// time (the next block read while one is counted), then ranked.
void BM_count_large_file(benchmark::State& state) {
  struct scratch_file {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("molan-count-large-" + std::to_string(::getpid()) + ".txt");
    scratch_file() { std::ofstream(path, std::ios::binary) << large_text(); }
    ~scratch_file() { std::filesystem::remove(path); }
  };
  static const scratch_file file;
  static const auto m =
      std::make_shared<const molan::model>(molan::model::load(molan::model::default_path()));
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    molan::frequency_analysis analysis(m, {.threads = threads, .keep_texts = false});
    analysis.add_texts({{file.path, "utf-8"}});
    benchmark::DoNotOptimize(analysis.ranked_rows());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * large_text().size()));
}
BENCHMARK(BM_count_large_file)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_rank(benchmark::State& state) {
  const auto counts = molan::count_text(shared_model(), molan::bench::corpus("prose"), 2);
  for (auto _ : state) benchmark::DoNotOptimize(molan::rank_counts(counts));
  state.counters["entries"] = static_cast<double>(counts.size());
}
BENCHMARK(BM_rank)->Unit(benchmark::kMillisecond);

}  // namespace
