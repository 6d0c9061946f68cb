// The workbench window in-process on the offscreen platform: a text opened and counted, the
// title, filters as typed, copy, export as .xlsx, .xls and .csv through the real file
// dialog (compared with molan-cli's workbook), failed exports, an unreadable file, and the
// settings kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <ranges>
#include <sstream>

#include "test_support.h"
#include "workbench/filter_bar.h"
#include "workbench/main_window.h"
#include "workbench/source_panel.h"
#include "workbench/word_table_model.h"
#include "workbench_test_support.h"

namespace molan::workbench {
namespace {

using molan::testing::run_command;
using molan::testing::shell_quote;

// The cells of the first four columns of an exported table, read with the reader of its
// format, as "row<TAB>column<TAB>value" lines, with the kind of each cell ("text" or
// "number") before its value in a workbook.
std::string first_four_columns(const std::filesystem::path& table) {
  const std::string extension = table.extension().string();
  const std::string reader = "read_" + extension.substr(1) + ".py";
  const auto result = run_command("/usr/bin/python3 " MOLAN_TEST_SOURCE_DIR "/" + reader + " " +
                                  shell_quote(table.string()));
  EXPECT_EQ(result.exit_code, 0) << reader;
  std::istringstream lines(result.output);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    for (const auto field : std::views::split(line, '\t'))
      fields.emplace_back(field.begin(), field.end());
    if (fields.size() < 3 || fields[0].find_first_not_of("0123456789") != std::string::npos) {
      continue;  // a sheet's name or a column's width
    }
    if (fields[1].size() != 1 || fields[1][0] > '3') continue;
    const bool workbook = extension != ".csv";
    out += fields[0] + '\t' + fields[1] + '\t';
    if (workbook) out += fields[2] + '\t';
    out += fields[workbook ? 3 : 2] + '\n';
  }
  return out;
}

using WorkbenchWindow = workbench_test;

TEST_F(WorkbenchWindow, CountFilterCopyAndExport) {
  const auto text = dir.write("文本.txt", molan::testing::chinese_manual_pages("man1", 60000));
  main_window window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(window.windowTitle(), "墨岚工作台");
  open_and_count(window, {QString::fromStdString(text.string())}, "utf-8");
  EXPECT_EQ(window.windowTitle(), "墨岚工作台 — 文本.txt");
  word_table_model* model = window.model();
  const int all_rows = model->rowCount();
  ASSERT_GT(all_rows, 500);
  auto* status = window.findChild<QLabel*>("status");
  EXPECT_TRUE(status->text().contains(
      QStringLiteral("显示：%1 行")
          .arg(QLocale(QLocale::Chinese, QLocale::China).toString(all_rows))))
      << status->text().toStdString();

  // Ctrl+E, a typed path and Return write the rows shown in the format the path's extension
  // names; unfiltered, the first four columns are molan-cli's workbook.
  ASSERT_EQ(
      run_command("cd " + shell_quote(dir.path().string()) +
                  " && " MOLAN_BIN_DIR "/molan-cli --out cli.xlsx --out cli.xls --out cli.csv " +
                  shell_quote(text.string()) + " > /dev/null 2>&1")
          .exit_code,
      0);
  for (const std::string extension : {".xlsx", ".xls", ".csv"}) {
    SCOPED_TRACE(extension);
    const auto exported = dir.path() / ("全部" + extension);
    when_shown([&](QWidget* dialog) {
      auto* name_field = dialog->findChild<QLineEdit*>("fileNameEdit");
      EXPECT_EQ(QApplication::focusWidget(), name_field);
      type_into(name_field, QString::fromStdString(exported.string()));
      QTest::keyClick(name_field, Qt::Key_Return);
    });
    QTest::keyClick(window.table_view(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(std::filesystem::exists(exported));
    const std::string expected = first_four_columns(dir.path() / ("cli" + extension));
    EXPECT_GT(std::ranges::count(expected, '\n'), 4 * all_rows);
    EXPECT_EQ(first_four_columns(exported), expected);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // Ctrl+F goes to the search field; typing filters at once.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(window.table_view(), Qt::Key_F, Qt::ControlModifier);
  QLineEdit* search = window.filters()->search_field();
  EXPECT_EQ(QApplication::focusWidget(), search);
  type_into(search, "文件");
  ASSERT_GT(model->rowCount(), 0);
  ASSERT_LT(model->rowCount(), all_rows);
  for (int r = 0; r < model->rowCount(); ++r) {
    EXPECT_TRUE(model->data(model->index(r, 1)).toString().contains("文件"));
  }
  // Ctrl+E exports from the search field too (a line edit would take it as "end of line").
  const auto filtered = dir.path() / "filtered.xls";
  when_shown([&](QWidget* dialog) {
    auto* name_field = dialog->findChild<QLineEdit*>("fileNameEdit");
    type_into(name_field, QString::fromStdString(filtered.string()));
    QTest::keyClick(name_field, Qt::Key_Return);
  });
  QTest::keyClick(search, Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(std::filesystem::exists(filtered));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  search->clear();
  EXPECT_EQ(model->rowCount(), all_rows);
  QTest::mouseClick(window.findChild<QPushButton*>("hide_punctuation"), Qt::LeftButton);
  for (int r = 0; r < model->rowCount(); ++r) {
    ASSERT_NE(model->data(model->index(r, 2)).toString(), "x");
  }

  // Ctrl+C copies the selected rows with the header.
  window.table_view()->selectRow(0);
  QTest::keyClick(window.table_view(), Qt::Key_C, Qt::ControlModifier);
  const QStringList lines = QApplication::clipboard()->text().split('\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "序号\t词语\t词性\t词性名称\t数量\t词频占比\t每百万词频");
  EXPECT_TRUE(lines[1].startsWith(model->data(model->index(0, 0)).toString() + '\t'));

  // A failed export says so and writes nothing.
  for (const auto& failing : {dir.path() / "没有的文件夹" / "结果.xlsx", dir.path() / "结果.txt"}) {
    SCOPED_TRACE(failing);
    bool told = false;
    when_shown([&](QWidget* box) {
      told = box->windowTitle() == "导出失败";
      box->close();
    });
    EXPECT_FALSE(window.export_to(QString::fromStdString(failing.string())));
    EXPECT_TRUE(told);
    EXPECT_FALSE(std::filesystem::exists(failing));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "没有的文件夹"));
  }

  window.close();
  const QSettings kept(QStringLiteral("栖梧社"), QStringLiteral("墨岚工作台"));
  EXPECT_TRUE(kept.value("recent").toStringList().contains(QString::fromStdString(text.string())));
  EXPECT_EQ(kept.value("options/hidden_groups").toStringList(), QStringList{"8"});
}

TEST_F(WorkbenchWindow, SeveralFilesAndAnUnreadableOne) {
  const auto a = dir.write("a.txt", "我们的中国。\n");
  const auto bad = dir.write("bad.txt", std::string("\xff\xfe\x00\xd8", 4));  // a lone surrogate
  const auto b = dir.write("b.txt", "中国人民。\n");
  main_window window;
  window.show();
  open_and_count(window,
                 {QString::fromStdString(a.string()), QString::fromStdString(bad.string()),
                  QString::fromStdString(b.string())},
                 {});
  EXPECT_EQ(window.windowTitle(), "墨岚工作台 — a.txt 等 2 个文件");
  auto* files = window.findChild<QTableWidget*>("files");
  ASSERT_EQ(files->rowCount(), 3);
  EXPECT_EQ(files->item(0, 3)->text(), "已统计");
  EXPECT_EQ(files->item(1, 3)->text(), "无法读取");
  EXPECT_TRUE(files->item(1, 3)->toolTip().contains("bad.txt"))
      << files->item(1, 3)->toolTip().toStdString();
  // Each file's encoding is told from its bytes, as molan-cli --encoding auto does.
  const auto encoding_shown = [&](int row) {
    return static_cast<QComboBox*>(files->cellWidget(row, 2))->currentText().toStdString();
  };
  EXPECT_EQ(encoding_shown(0), "自动检测（utf-8）");
  EXPECT_EQ(encoding_shown(1), "自动检测");
  EXPECT_FALSE(window.counting());  // showing the encodings read with is no change to count
  EXPECT_EQ(window.model()->columnCount(), 10);
  EXPECT_EQ(window.model()->headerData(9, Qt::Horizontal).toString(), "文档数");
  EXPECT_EQ(window.model()->data(window.model()->index(0, 1)).toString(), "中国");
  EXPECT_EQ(window.model()->data(window.model()->index(0, 9)).toLongLong(), 2);
}

// User dictionaries listed in the side panel cut their words, and the panel shows how many
// entries each gave and which can never match; one that cannot be read stops the count with
// a box naming it; the list is kept for the next window.
TEST_F(WorkbenchWindow, UserDictionaries) {
  const auto text =
      QString::fromStdString(dir.write("text.txt", "我用软件包管理器安装软件包。\n").string());
  const auto terms =
      QString::fromStdString(dir.write("terms.txt", "软件包管理器 nz\n新词 3 N\n").string());
  const auto bad = QString::fromStdString(dir.write("bad.txt", "新词\n词\xff\n").string());
  main_window window;
  window.show();
  auto* sources = window.findChild<source_panel*>();
  ASSERT_NE(sources, nullptr);
  sources->add_user_dicts({terms});
  open_and_count(window, {text}, "utf-8");
  QStringList words;
  for (int row = 0; row < window.model()->rowCount(); ++row) {
    words << window.model()->data(window.model()->index(row, 1)).toString() + "/" +
                 window.model()->data(window.model()->index(row, 2)).toString();
  }
  EXPECT_TRUE(words.contains("软件包管理器/nz")) << words.join(' ').toStdString();
  EXPECT_FALSE(words.contains("管理器/n")) << words.join(' ').toStdString();
  const QTableWidgetItem* entries = window.findChild<QTableWidget*>("user_dicts")->item(0, 1);
  EXPECT_EQ(entries->text(), "2 条，1 条无法匹配");
  EXPECT_TRUE(entries->toolTip().contains("第 2 行：“新词 3 N”"))
      << entries->toolTip().toStdString();

  QString shown;
  when_shown([&](QWidget* box) {
    shown = static_cast<QMessageBox*>(box)->text();
    box->close();
  });
  sources->add_user_dicts({bad});
  QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && !window.counting(), 60000);
  EXPECT_TRUE(shown.contains(bad) && shown.contains("line 2")) << shown.toStdString();
  EXPECT_TRUE(window.findChild<QLabel*>("status")->text().startsWith("统计失败"));
  EXPECT_EQ(window.findChild<QTableWidget*>("files")->item(0, 3)->text(), "未统计");
  window.close();

  main_window next;
  EXPECT_EQ(next.findChild<source_panel*>()->user_dicts(), (QStringList{terms, bad}));
}

}  // namespace
}  // namespace molan::workbench
