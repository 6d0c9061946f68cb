// 墨岚: the interactive word-frequency count of a Chinese text, in dialog boxes.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <iostream>
#include <thread>

#include "flow/qt_dialogs.h"
#include "flow/run.h"
#include "segmenter/model.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt's own texts in the file dialogs ("Look in", "File name", …) in Chinese.
  QTranslator qt_texts;
  if (qt_texts.load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qt_texts);
  }
  molan::qt_dialogs ui;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  return molan::run_molan(ui, std::cout, {molan::model::default_path(), threads});
}
