// 墨岚: the interactive word-frequency count of a Chinese text, in dialog boxes.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <iostream>
#include <thread>

#include "flow/qt_dialogs.h"
#include "flow/run.h"
#include "flow/texts.h"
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
  std::filesystem::path model_file;
  try {
    model_file = molan::model::default_path();
  } catch (const molan::model_error& e) {
    // A broken installation: say where the model was looked for, and end.
    std::cerr << "molan: " << e.what() << std::endl;
    ui.show_error_report("找不到墨岚的分词模型文件，请重新安装墨岚！", molan::texts::maker_title,
                         e.what());
    return 1;
  }
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  return molan::run_molan(ui, std::cout, {model_file, threads});
}
