// How long the workbench's event loop stalls while it counts a large corpus: the window runs
// offscreen, a 1 ms timer records the longest gap between its ticks from the start of the
// count until the table is shown (after the window's first paint). Prints the gap, the count's time
// and the rows. Usage: workbench_stall [COPIES]   (the prose corpus COPIES times, default 2)
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>

#include "corpus.h"
#include "workbench/main_window.h"
#include "workbench/word_table_model.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int copies = argc > 1 ? std::atoi(argv[1]) : 2;
  QTemporaryDir dir;
  const QString path = dir.filePath("corpus.txt");
  {
    std::ofstream out(path.toStdString(), std::ios::binary);
    for (int i = 0; i < copies; ++i) out << molan::bench::corpus("prose");
  }

  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());  // not the user's
  molan::workbench::main_window window;
  window.show();
  QTest::qWait(1000);  // the first paint, with its fonts, is not part of counting
  QElapsedTimer since_tick;
  QElapsedTimer total;
  qint64 longest_gap = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 gap = since_tick.restart();
    if (gap > 50) std::fprintf(stderr, "gap of %lld ms at %lld ms\n", gap, total.elapsed());
    longest_gap = std::max(longest_gap, gap);
  });
  QSignalSpy counted(&window, &molan::workbench::main_window::counted);
  total.start();
  since_tick.start();
  ticker.start(1);
  window.open_paths({path}, QStringLiteral("utf-8"));
  if (!counted.wait(3'600'000)) return 1;
  ticker.stop();
  std::printf("bytes=%lld count_seconds=%.2f longest_event_loop_gap_ms=%lld rows=%d\n",
              static_cast<long long>(QFileInfo(path).size()), total.elapsed() / 1000.0,
              static_cast<long long>(longest_gap), window.model()->rowCount());
  return 0;
}
