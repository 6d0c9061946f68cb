// 墨岚: the interactive word-frequency count of a Chinese text, in dialog boxes.
#include <QApplication>
#include <QFile>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

#include "analysis/heap_setup.h"
#include "flow/qt_dialogs.h"
#include "flow/run.h"
#include "flow/texts.h"
#include "segmenter/model.h"

namespace {

// Says that the program needs a desktop, in Chinese and English, and ends it with status 1.
[[noreturn]] void exit_without_desktop() {
  std::cerr << "墨岚需要图形桌面才能显示对话框；没有桌面时请使用命令行工具 molan-cli。\n"
               "墨岚 needs a desktop to show its dialog boxes; without one, use the "
               "command-line tool molan-cli.\n"
            << std::flush;
  std::_Exit(1);
}

// Whether anything tells Qt where to draw: an X display, a Wayland socket or a platform.
bool display_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

QtMessageHandler qt_message_handler = nullptr;

// Passes Qt's messages on while the application starts, except a fatal one: that is Qt
// failing to start its platform (no display it can open), which would end in an abort.
void while_starting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) exit_without_desktop();
  qt_message_handler(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
  molan::prepare_heap();
  if (!display_named()) exit_without_desktop();
  qt_message_handler = qInstallMessageHandler(while_starting);
  QApplication app(argc, argv);
  qInstallMessageHandler(qt_message_handler);
  molan::prepare_qt_dialogs();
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
  // The only option: --user-dict FILE, repeatable.
  std::vector<std::filesystem::path> user_dicts;
  const QStringList arguments = QApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] != "--user-dict" || i + 1 == arguments.size()) {
      std::cerr << "usage: molan [--user-dict FILE]...\n";
      return 2;
    }
    user_dicts.emplace_back(QFile::encodeName(arguments[++i]).toStdString());
  }
  return molan::run_molan(ui, std::cout, {model_file, threads, user_dicts});
}
