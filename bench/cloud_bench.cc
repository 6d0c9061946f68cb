// Laying out the word cloud of the prose corpus's most frequent words, and painting it.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include "analysis/ranking.h"
#include "analysis/text_count.h"
#include "corpus.h"
#include "pictures/picture_files.h"
#include "pictures/row_filter.h"
#include "pictures/word_cloud.h"
#include "segmenter/model.h"

namespace {

// The ranked rows of the prose corpus, punctuation and whitespace left out.
const std::vector<molan::ranked_row>& prose_rows() {
  // Built on the first call only and kept for the process, so the model load, counting on 2
  // threads and ranking stay out of every timed loop.
  static const std::vector<molan::ranked_row> rows = [] {
    const molan::model m = molan::model::load(molan::model::default_path());
    const auto ranked = molan::rank_counts(molan::count_text(m, molan::bench::corpus("prose"), 2));
    return molan::filter_rows(ranked, {});
  }();
  return rows;
}

molan::cloud_options options_for(int top) {
  molan::cloud_options options;
  options.top = top;
  // Above 500 words the canvas grows: Arg(200) lays out on 1200×800, Arg(2000) on 1600×1000.
  options.size = top > 500 ? QSize(1600, 1000) : QSize(1200, 800);
  options.vertical_share = 0.2;
  return options;
}

void BM_layout_cloud(benchmark::State& state) {
  const molan::cloud_options options = options_for(static_cast<int>(state.range(0)));
  std::size_t placed = 0;
  // Only the last iteration's count of placed words is kept, reported as the "words" counter
  // beside the top asked for.
  for (auto _ : state) placed = molan::layout_cloud(prose_rows(), options).words.size();
  state.counters["words"] = static_cast<double>(placed);
}
BENCHMARK(BM_layout_cloud)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_paint_cloud_png(benchmark::State& state) {
  // The layout is made once, before the loop, so only painting and PNG encoding are timed.
  const molan::cloud_layout layout =
      molan::layout_cloud(prose_rows(), options_for(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(molan::picture_png(
        layout.size, [&](QPainter& painter) { molan::paint_cloud(painter, layout); }));
  }
}
BENCHMARK(BM_paint_cloud_png)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Set before the QGuiApplication is built, so Qt picks the offscreen platform and needs no
  // display for painting.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Unknown flags end the run with status 1 before any benchmark starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
