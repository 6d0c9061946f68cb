// How long the workbench's concordance panel takes to show the first lines of an entry, and
// all of them, on a large corpus, and the longest stall of the event loop meanwhile: the
// window runs offscreen, counts the corpus, then opens each entry as Enter on its row does.
// Usage: workbench_concordance_wait [COPIES [WORD/TAG...]]   (the prose corpus COPIES times
// in one file, default 2; entries default 的/uj)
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
#include "workbench/concordance_model.h"
#include "workbench/concordance_panel.h"
#include "workbench/main_window.h"
#include "workbench/word_table_model.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int copies = argc > 1 ? std::atoi(argv[1]) : 2;
  QStringList entries;
  for (int a = 2; a < argc; ++a) entries << QString::fromLocal8Bit(argv[a]);
  if (entries.isEmpty()) entries << QStringLiteral("的/uj");
  QTemporaryDir dir;
  const QString path = dir.filePath("corpus.txt");
  {
    std::ofstream out(path.toStdString(), std::ios::binary);
    for (int i = 0; i < copies; ++i) out << molan::bench::corpus("prose");
  }

  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());  // not the user's
  molan::workbench::main_window window;
  window.show();
  QSignalSpy counted(&window, &molan::workbench::main_window::counted);
  window.open_paths({path}, QStringLiteral("utf-8"));
  if (!counted.wait(3'600'000)) return 1;
  QTest::qWait(500);

  molan::workbench::concordance_panel& panel = *window.concordance();
  const molan::workbench::word_table_model& table = *window.model();
  for (const QString& entry : entries) {
    const qsizetype slash = entry.lastIndexOf('/');
    int row = -1;
    for (int r = 0; r < table.rowCount() && row < 0; ++r) {
      if (table.data(table.index(r, 1)).toString() == entry.left(slash) &&
          table.data(table.index(r, 2)).toString() == entry.mid(slash + 1)) {
        row = r;
      }
    }
    if (row < 0) {
      std::fprintf(stderr, "no row %s\n", qPrintable(entry));
      return 1;
    }
    qint64 first_ms = -1, longest_gap = 0;
    QElapsedTimer since_tick, total;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longest_gap = std::max(longest_gap, since_tick.restart()); });
    QObject::connect(&panel, &molan::workbench::concordance_panel::first_lines_shown, &panel,
                     [&](qint64 ms) { first_ms = ms; });
    QSignalSpy settled(&panel, &molan::workbench::concordance_panel::settled);
    total.start();
    since_tick.start();
    ticker.start(1);
    window.open_concordance(row);
    if (!settled.wait(3'600'000)) return 1;
    ticker.stop();
    QObject::disconnect(&panel, &molan::workbench::concordance_panel::first_lines_shown, nullptr,
                        nullptr);
    std::printf(
        "bytes=%lld entry=%s lines=%d count=%s first_lines_ms=%lld all_lines_ms=%lld "
        "longest_event_loop_gap_ms=%lld\n",
        static_cast<long long>(QFileInfo(path).size()), qPrintable(entry),
        panel.model()->rowCount(), qPrintable(table.data(table.index(row, 4)).toString()),
        static_cast<long long>(first_ms), static_cast<long long>(total.elapsed()),
        static_cast<long long>(longest_gap));
  }
  return 0;
}
