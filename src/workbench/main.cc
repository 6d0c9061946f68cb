// 墨岚工作台 (molan-workbench): the window where texts are counted, and the table explored,
// filtered and exported.
#include <QApplication>
#include <QCommandLineParser>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <iostream>

#include "analysis/heap_setup.h"
#include "workbench/counting.h"
#include "workbench/main_window.h"

int main(int argc, char** argv) {
  // prepare_heap runs before QApplication is created.
  molan::prepare_heap();
  QApplication app(argc, argv);
  QTranslator qt_texts;
  // If Qt's own translations are found, its standard dialogs and buttons are shown in Chinese. A
  // missing file just leaves them untranslated.
  if (qt_texts.load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qt_texts);
  }
  QFont font = QApplication::font();
  // The second family is tried for characters that the default font lacks.
  font.setFamilies({font.family(), QStringLiteral("WenQuanYi Micro Hei")});
  QApplication::setFont(font);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("墨岚工作台：统计中文文本的词频，筛选、排序并导出。"));
  parser.addHelpOption();
  QStringList labels;
  for (const std::string& label : molan::workbench::encoding_choices()) {
    labels << QString::fromStdString(label);
  }
  const QCommandLineOption encoding(
      QStringLiteral("encoding"),
      QStringLiteral(
          "the files' encoding: %1 (default: auto, each file's own, told from its bytes)")
          .arg(labels.join(", ")),
      QStringLiteral("LABEL"));
  parser.addOption(encoding);
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("texts or folders to count"),
                               QStringLiteral("[FILE…]"));
  // process handles --help itself and ends the program there.
  parser.process(app);
  const QString label = parser.value(encoding);
  // An unknown label stops the program with status 2, before any window is made.
  if (parser.isSet(encoding) && !labels.contains(label)) {
    std::cerr << "molan-workbench: unknown encoding label " << label.toStdString()
              << " (use one of " << labels.join(", ").toStdString() << ")\n";
    return 2;
  }

  molan::workbench::main_window window;
  window.show();
  if (!parser.positionalArguments().isEmpty()) {
    // label is empty when --encoding was not given.
    window.open_paths(parser.positionalArguments(), label);
  }
  return QApplication::exec();
}
