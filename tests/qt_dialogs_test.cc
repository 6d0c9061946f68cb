// The Qt dialog boxes, each driven in-process on the offscreen platform: titles, texts,
// buttons and their order, focus, Escape and closing, file dialog settings and the texts
// and columns of their file list, nothing kept for the next run, the error report's text
// area, and the progress window.
#include "flow/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <thread>

#include "test_support.h"

namespace molan {
namespace {

// Runs action on the next modal window once it is shown (failing after 10 seconds).
void when_shown(std::function<void(QWidget*)> action) {
  // The timer has no parent and lives on the heap because it must outlive this call. The caller
  // next opens a modal dialog, and the timer only ticks inside that dialog's own event loop. It
  // frees itself with deleteLater once it has acted or given up.
  auto* timer = new QTimer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The action is captured by value because this function returns before the first tick. Whatever
  // the action itself captures by reference must stay alive until the dialog call that follows has
  // returned.
  QObject::connect(timer, &QTimer::timeout, [timer, action, deadline] {
    QWidget* window = QApplication::activeModalWidget();
    if (!window || !window->isVisible()) {
      // While no visible modal window exists, the timer keeps polling. Once ten seconds have
      // passed, it reports a failure and leaves the event loop with code 1, so that a test without
      // a window ends instead of waiting forever.
      if (std::chrono::steady_clock::now() < deadline) return;
      ADD_FAILURE() << "no window was shown";
      QApplication::exit(1);
    }
    // The timer stops before the action runs. Actions spin nested event loops (for example through
    // QTest::qWait), and a tick during one of them would otherwise run the action a second time.
    timer->stop();
    timer->deleteLater();
    if (window) {
      // Key clicks, screen positions and widths are only meaningful once the offscreen platform
      // has exposed the window.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
      action(window);
    }
  });
  // The first tick comes only when an event loop runs, which is inside the dialog call made right
  // after this one.
  timer->start(5);
}

// The visible push buttons of window, left to right.
std::vector<QPushButton*> buttons_of(QWidget* window) {
  std::vector<QPushButton*> buttons;
  // findChildren returns widgets in creation order, not in the order on screen, and hidden buttons
  // are left out.
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->isVisible()) buttons.push_back(button);
  }
  // Sorting by global x gives the order the user sees, which the platform style decides. For
  // example, the error report expects Cancel to the left of OK.
  std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
    return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
  });
  return buttons;
}

std::vector<std::string> texts_of(const std::vector<QPushButton*>& buttons) {
  std::vector<std::string> texts;
  for (QPushButton* button : buttons) texts.push_back(button->text().toStdString());
  return texts;
}

std::string label_text(QWidget* window) {
  // The test relies on the object name that QMessageBox gives its text label.
  return window->findChild<QLabel*>("qt_msgbox_label")->text().toStdString();
}

TEST(QtDialogs, ShowMessage) {
  qt_dialogs ui;
  // The message is shown twice. With no title, the box's title is expected to be a single space
  // rather than an empty string.
  for (const std::optional<std::string>& title :
       {std::optional<std::string>("墨岚——栖梧社"), std::optional<std::string>()}) {
    when_shown([&](QWidget* box) {
      EXPECT_EQ(box->windowTitle().toStdString(), title.value_or(" "));
      EXPECT_EQ(label_text(box), "您好欢迎使用墨岚(当前只支持分析.txt文件)！");
      const auto buttons = buttons_of(box);
      ASSERT_EQ(texts_of(buttons), std::vector<std::string>{"OK"});
      // The only button has the focus and is the default, and Escape closes the box, which lets
      // show_message return.
      EXPECT_EQ(QApplication::focusWidget(), buttons[0]);
      EXPECT_TRUE(buttons[0]->isDefault());
      QTest::keyClick(box, Qt::Key_Escape);
    });
    ui.show_message("您好欢迎使用墨岚(当前只支持分析.txt文件)！", title);
  }
}

TEST(QtDialogs, AskChoice) {
  qt_dialogs ui;
  // ask_choice returns the text of the button that was clicked, and nothing when the box is
  // dismissed without a choice.
  const std::vector<std::string> choices = {"ANSI", "utf-8", "Unicude", "gb18030"};
  const struct {
    std::string name;
    std::function<void(QWidget*, const std::vector<QPushButton*>&)> answer;
    std::optional<std::string> expected;
  } cases[] = {
      {"a click", [](QWidget*, auto& buttons) { QTest::mouseClick(buttons[2], Qt::LeftButton); },
       "Unicude"},
      {"Return does nothing, Tab and Space pick",
       [](QWidget* box, auto&) {
         // Return does nothing because no button is the default. Tab then moves the focus onto the
         // leftmost button, and Space clicks it, so the choice is "ANSI".
         QTest::keyClick(box, Qt::Key_Return);
         EXPECT_TRUE(box->isVisible());
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
       },
       "ANSI"},
      {"Escape", [](QWidget* box, auto&) { QTest::keyClick(box, Qt::Key_Escape); }, std::nullopt},
      {"closed", [](QWidget* box, auto&) { box->close(); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The watcher is armed before ask_choice, so it fires inside ask_choice's modal loop. It
    // captures c by reference, which stays valid for the whole iteration.
    when_shown([&](QWidget* box) {
      EXPECT_EQ(box->windowTitle().toStdString(), "请选择文本编码模式—栖梧社");
      EXPECT_EQ(label_text(box), "请选择您要分析的文本的编码模式！");
      const auto buttons = buttons_of(box);
      EXPECT_EQ(texts_of(buttons), choices);
      // No button has the focus or is the default, so a stray Return or Space cannot pick an
      // encoding.
      for (QPushButton* button : buttons) {
        EXPECT_NE(QApplication::focusWidget(), button);
        EXPECT_FALSE(button->isDefault());
      }
      c.answer(box, buttons);
    });
    EXPECT_EQ(
        ui.ask_choice("请选择您要分析的文本的编码模式！", "请选择文本编码模式—栖梧社", choices),
        c.expected);
  }
}

// Waits until the file dialog lists its folder, then returns the names it shows.
std::vector<std::string> listed_files(QWidget* dialog) {
  // listView, treeView, fileTypeCombo and fileNameEdit are the object names of the widgets in Qt's
  // own, non-native file dialog, so these helpers depend on that dialog.
  auto* view = dialog->findChild<QListView*>("listView");
  QAbstractItemModel* model = view->model();
  std::vector<std::string> names;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The dialog's file system model fills in asynchronously. The loop waits until at least two rows
  // are listed, which matches the two files each test folder holds, or until five seconds have
  // passed.
  while (model->rowCount(view->rootIndex()) < 2 && std::chrono::steady_clock::now() < deadline) {
    QTest::qWait(10);
  }
  for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
    const QModelIndex index = model->index(row, 0, view->rootIndex());
    // Rows hidden by the name filter are skipped. The names are then sorted, because the model's
    // own order is not relied on.
    if (!view->isRowHidden(row)) names.push_back(index.data().toString().toStdString());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The row that the file dialog's detail view shows for file name: the texts of its columns.
std::vector<std::string> detail_row(QWidget* dialog, const std::string& name) {
  auto* view = dialog->findChild<QTreeView*>("treeView");
  const QAbstractItemModel* model = view->model();
  std::vector<std::string> texts;
  for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
    // If no row has that name, the result is empty.
    if (model->index(row, 0, view->rootIndex()).data().toString().toStdString() != name) continue;
    for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
      texts.push_back(model->index(row, column, view->rootIndex()).data().toString().toStdString());
    }
  }
  return texts;
}

// Checks that the detail view shows every column whole: each as wide as its heading and
// texts (with the margins the style draws around a text), all of them inside the view.
void expect_whole_columns(QWidget* dialog) {
  auto* view = dialog->findChild<QTreeView*>("treeView");
  QHeaderView* header = view->header();
  const QAbstractItemModel* model = view->model();
  // Qt sizes columns to their contents once the view is laid out.
  QTest::qWait(50);
  // The style insets each cell's text by its focus frame margin plus one pixel on each side. For
  // example, a margin of 2 gives 2 × (2 + 1) = 6 pixels.
  const int margins =
      2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
  for (int column = 0; column < header->count(); ++column) {
    SCOPED_TRACE(column);
    // Each column must be at least as wide as the size its heading asks for.
    EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
    if (column == 0) continue;  // the name, after its icon, may be shortened
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
      const QString text = model->index(row, column, view->rootIndex()).data().toString();
      EXPECT_GE(header->sectionSize(column), view->fontMetrics().horizontalAdvance(text) + margins)
          << text.toStdString();
    }
  }
  // The columns together must fit in the viewport, so that no column is pushed out of sight.
  EXPECT_LE(header->length(), view->viewport()->width());
}

std::vector<std::string> file_types(QWidget* dialog) {
  auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
  std::vector<std::string> types;
  for (int i = 0; i < combo->count(); ++i) types.push_back(combo->itemText(i).toStdString());
  return types;
}

// Types into the file name field and presses Return.
void enter_file_name(QWidget* dialog, const QString& name) {
  auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
  // Selecting the field first makes the typed name replace what is already there, such as the "*"
  // in the save dialog.
  field->selectAll();
  for (QChar c : name) {
    // Each character is sent as a key press with key code 0 that carries only text. This lets
    // ideographs such as 文, which have no key code, still be typed into the field.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
  }
  QTest::keyClick(field, Qt::Key_Return);
}

TEST(QtDialogs, AskOpenPath) {
  testing::scratch_dir dir;
  dir.write("README", "no extension");
  dir.write("文本.txt", std::string(3000, 'a'));
  const auto previous = std::filesystem::current_path();
  // The dialog is expected to open in the current directory, so the test moves into the scratch
  // folder and moves back at the end.
  std::filesystem::current_path(dir.path());
  const std::string modified =
      QLocale(QLocale::Chinese, QLocale::China)
          .toString(QFileInfo("文本.txt").lastModified(), QLocale::ShortFormat)
          .toStdString();
  qt_dialogs ui;
  when_shown([&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle().toStdString(), "选择文件—栖梧社 - 请选择您需要分析的文本");
    EXPECT_EQ(file_types(dialog), std::vector<std::string>{"All files (*.*)"});
    // Under the "All files (*.*)" filter, the extensionless README is listed as well.
    EXPECT_EQ(listed_files(dialog), (std::vector<std::string>{"README", "文本.txt"}));
    EXPECT_EQ(dialog->findChild<QLineEdit*>("fileNameEdit")->text(), "");
    // Sizes, types and dates in Chinese, not in the process's C locale.
    EXPECT_EQ(detail_row(dialog, "文本.txt"),
              (std::vector<std::string>{"文本.txt", "2.93 KiB", "纯文本文档", modified}));
    EXPECT_EQ(detail_row(dialog, "README")[1], "12 字节");
    expect_whole_columns(dialog);
    enter_file_name(dialog, "文本.txt");
  });
  // The name is typed as a relative name and returned as an absolute path in the dialog's folder.
  EXPECT_EQ(ui.ask_open_path("请选择您需要分析的文本", "选择文件—栖梧社"), dir.path() / "文本.txt");
  when_shown([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  EXPECT_EQ(ui.ask_open_path("请选择您需要分析的文本", "选择文件—栖梧社"), std::nullopt);
  std::filesystem::current_path(previous);
}

TEST(QtDialogs, AskSavePath) {
  testing::scratch_dir dir;
  // These files only need to exist, so that the listing has something to show.
  dir.write("old.xls", "");
  dir.write("说明.txt", "");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  qt_dialogs ui;
  when_shown([&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle().toStdString(), "保存文件 - 请选择文件保存位置并命名文件");
    EXPECT_EQ(file_types(dialog),
              (std::vector<std::string>{"All files (*.*)", "Excel files (*.xls)"}));
    EXPECT_EQ(dialog->findChild<QComboBox*>("fileTypeCombo")->currentIndex(), 0);
    // The save dialog opens with the first filter, "All files", selected and "*" in the name
    // field.
    EXPECT_EQ(dialog->findChild<QLineEdit*>("fileNameEdit")->text(), "*");
    EXPECT_EQ(qobject_cast<QFileDialog*>(dialog)->directory().absolutePath().toStdString(),
              dir.path().string());
    listed_files(dialog);
    expect_whole_columns(dialog);
    // Under "All files", no ".xls" is appended to the name "结果".
    enter_file_name(dialog, "结果");
  });
  EXPECT_EQ(ui.ask_save_path("请选择文件保存位置并命名文件", "保存文件", "*.xls"),
            dir.path() / "结果");
  // Closing the window, like pressing Escape, gives no path.
  when_shown([](QWidget* dialog) { dialog->close(); });
  EXPECT_EQ(ui.ask_save_path("请选择文件保存位置并命名文件", "保存文件", "*.xls"), std::nullopt);
  std::filesystem::current_path(previous);
}

// Qt's file dialog saves its history, last folder and view for the next dialog; the
// program keeps nothing between runs.
TEST(QtDialogs, FileDialogsKeepNothingForTheNextRun) {
  testing::scratch_dir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  qt_dialogs ui;
  when_shown([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  EXPECT_EQ(ui.ask_open_path("请选择您需要分析的文本", "选择文件—栖梧社"), std::nullopt);
  when_shown([&](QWidget* dialog) { enter_file_name(dialog, "结果"); });
  EXPECT_EQ(ui.ask_save_path("请选择文件保存位置并命名文件", "保存文件", "*.xls"),
            dir.path() / "结果");
  std::filesystem::current_path(previous);

  // QFileDialog keeps its state under the QtProject settings. Because main points XDG_CONFIG_HOME
  // at a folder of this test's own, this reads only that folder.
  const QSettings settings(QSettings::UserScope, "QtProject");
  EXPECT_FALSE(settings.childGroups().contains("FileDialog"));
  const std::filesystem::path config =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
  // The configuration folder may be missing or empty, but it must hold nothing.
  EXPECT_FALSE(std::filesystem::exists(config) && !std::filesystem::is_empty(config));
  // Choosing a save path does not create the file.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(QtDialogs, ShowErrorReport) {
  qt_dialogs ui;
  const std::string details = "molan::read_error: decode error: '/tmp/文本.txt' is not valid utf-8";
  // The report is shown twice, once dismissed with Return and once with Escape.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    when_shown([&](QWidget* dialog) {
      EXPECT_EQ(dialog->windowTitle().toStdString(), "墨岚——栖梧社");
      auto* text = dialog->findChild<QPlainTextEdit*>("details");
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->toPlainText().toStdString(), details);
      EXPECT_TRUE(text->isReadOnly());
      EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::NoWrap);
      const QFontMetrics metrics(text->font());
      // In a monospace font, ten i's are as wide as ten M's.
      EXPECT_EQ(metrics.horizontalAdvance(QString(10, 'i')),
                metrics.horizontalAdvance(QString(10, 'M')))
          << "a monospace font";
      // The text area must show at least 80 columns and 25 lines.
      EXPECT_GE(text->viewport()->width(), metrics.horizontalAdvance(QString(80, 'M')));
      EXPECT_GE(text->viewport()->height(), 25 * metrics.lineSpacing());
      const auto buttons = buttons_of(dialog);
      EXPECT_EQ(texts_of(buttons), (std::vector<std::string>{"Cancel", "OK"}));
      EXPECT_TRUE(buttons[1]->isDefault());
      // The key goes to whatever widget holds the focus, as a user's key press would. Return must
      // still reach the default OK button from there.
      QTest::keyClick(QApplication::focusWidget(), key);
    });
    ui.show_error_report("您选择的文件格式或编码格式可能有误！请阅读帮助文档修改后重新运行本程序！",
                         "墨岚——栖梧社", details);
  }
}

TEST(QtDialogs, WaitForShowsProgressOnLongWork) {
  qt_dialogs ui;
  bool shown = false;
  QTimer watch;
  // This watcher ticks only while some event loop runs. If it ever sees a visible progress window,
  // that also shows wait_for keeps events flowing during the work.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (qobject_cast<QProgressDialog*>(window) && window->isVisible()) shown = true;
    }
  });
  watch.start(20);
  // The work takes about 10 × 150 ms = 1.5 s, which is long enough for the progress window to
  // appear.
  ui.wait_for("墨岚——栖梧社", "正在分词和统计词频……", [](progress_meter& meter) {
    meter.set_total(10);
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      ++meter.done();
    }
  });
  EXPECT_TRUE(shown);
  // An exception thrown by the work comes out of wait_for.
  EXPECT_THROW(
      ui.wait_for("title", "text", [](progress_meter&) { throw std::runtime_error("failed"); }),
      std::runtime_error);
}

}  // namespace
}  // namespace molan

int main(int argc, char** argv) {
  // The platform is chosen when QApplication is constructed, so this must be set before that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Whatever Qt would keep in the user's settings goes to a folder of this test's own.
  const molan::testing::scratch_dir config;
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
  QApplication app(argc, argv);
  // The dialogs are prepared after the application exists and before any test runs.
  molan::prepare_qt_dialogs();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
