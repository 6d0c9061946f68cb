// The concordance panel and the keyword view of the workbench, driven in-process on the
// offscreen platform: an entry opened from the table by a double click or Enter shows as
// many lines as its count, in the orders asked for, and exports; the keywords of the files
// not marked as reference are those molan-cli compare prints for the same files.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <ranges>

#include "test_support.h"
#include "workbench/concordance_model.h"
#include "workbench/concordance_panel.h"
#include "workbench/keyword_model.h"
#include "workbench/keyword_view.h"
#include "workbench/main_window.h"
#include "workbench/word_table_model.h"
#include "workbench_test_support.h"

namespace molan::workbench {
namespace {

using WorkbenchConcordance = workbench_test;

// The view row of the table that shows word with tag; -1 when none does.
int row_of(const word_table_model& model, const QString& word, const QString& tag) {
  for (int r = 0; r < model.rowCount(); ++r) {
    if (model.data(model.index(r, 1)).toString() == word &&
        model.data(model.index(r, 2)).toString() == tag) {
      return r;
    }
  }
  return -1;
}

// The characters of a context from the one nearest the word on: the right context as it
// stands, the left one reversed.
std::u32string nearest_first(const QString& context, bool left) {
  const QList<uint> codes = context.toUcs4();
  std::u32string out(codes.begin(), codes.end());
  if (left) std::ranges::reverse(out);
  return out;
}

TEST_F(WorkbenchConcordance, LinesOfAnEntryInEveryOrder) {
  const auto text = dir.write("文本.txt", molan::testing::chinese_manual_pages("man1", 200000));
  main_window window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  open_and_count(window, {QString::fromStdString(text.string())});
  word_table_model& table = *window.model();
  concordance_panel& panel = *window.concordance();
  concordance_model& lines = *panel.model();
  QTableView* view = window.table_view();

  // A frequent word, punctuation with line breaks in its contexts, and a rare word.
  const struct {
    QString word, tag;
    bool double_click;
  } entries[] = {{"文件", "n", true}, {"。", "x", false}, {"选项", "n", true}};
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.word.toStdString());
    const int row = row_of(table, entry.word, entry.tag);
    ASSERT_GE(row, 0);
    const qlonglong count = table.data(table.index(row, 4)).toLongLong();
    QSignalSpy settled(&panel, &concordance_panel::settled);
    view->scrollTo(table.index(row, 1));
    if (entry.double_click) {
      const QPoint at = view->visualRect(table.index(row, 1)).center();
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    } else {
      view->setCurrentIndex(table.index(row, 1));
      QTest::keyClick(view, Qt::Key_Return);
    }
    ASSERT_TRUE(settled.wait(60000));
    EXPECT_TRUE(window.findChild<QWidget*>("concordance_dock")->isVisible());
    ASSERT_EQ(lines.rowCount(), count);
    for (int r = 0; r < lines.rowCount(); ++r) {
      ASSERT_EQ(lines.data(lines.index(r, concordance_model::word_column)).toString(), entry.word);
    }

    // Each order, by a click on its column's header: position (file, offset), then the
    // characters nearest the word, equal contexts in position order.
    for (const int column : {concordance_model::left_column, concordance_model::right_column,
                             concordance_model::offset_column}) {
      SCOPED_TRACE(column);
      QSignalSpy sorted(&panel, &concordance_panel::settled);
      panel.view()->sortByColumn(column, Qt::AscendingOrder);
      if (sorted.empty()) {
        ASSERT_TRUE(sorted.wait(60000));
      }
      ASSERT_EQ(lines.rowCount(), count);
      const auto key = [&](int r) {
        const concordance_line& l = lines.line(r);
        const QString context = column == concordance_model::offset_column
                                    ? QString()
                                    : lines.data(lines.index(r, column)).toString();
        return std::tuple(nearest_first(context, column == concordance_model::left_column), l.file,
                          l.offset);
      };
      for (int r = 1; r < lines.rowCount(); ++r) ASSERT_LT(key(r - 1), key(r)) << r;
    }
  }
  // Line breaks are shown as ↵, and the contexts are as wide as asked.
  bool line_break_shown = false;
  for (int r = 0; r < lines.rowCount(); ++r) {
    const QString right = lines.data(lines.index(r, concordance_model::right_column)).toString();
    line_break_shown |= right.contains(u'↵');
    ASSERT_FALSE(right.contains('\n'));
    ASSERT_LE(right.toUcs4().size(), 20);
  }
  EXPECT_TRUE(line_break_shown);
  QSignalSpy narrower(&panel, &concordance_panel::settled);
  panel.context_box()->setValue(5);
  ASSERT_TRUE(narrower.wait(60000));
  EXPECT_EQ(lines.data(lines.index(0, concordance_model::left_column)).toString().toUcs4().size(),
            5);
}

// The rows of the keyword view as molan-cli compare prints them: tab-separated, escaped.
std::string keyword_rows(const keyword_model& model) {
  QString out;
  for (int c = 0; c < keyword_model::use_column; ++c) {
    out += model.headerData(c, Qt::Horizontal).toString() +
           (c + 1 < keyword_model::use_column ? '\t' : '\n');
  }
  for (int r = 0; r < model.rowCount(); ++r) {
    for (int c = 0; c < keyword_model::use_column; ++c) {
      // The word as it stands, not as the view makes whitespace visible.
      QString cell = c == 0 ? QString::fromStdString(std::string(model.row(r).word.word))
                            : model.data(model.index(r, c)).toString();
      cell.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r");
      out += cell + (c + 1 < keyword_model::use_column ? '\t' : '\n');
    }
  }
  return out.toStdString();
}

TEST_F(WorkbenchConcordance, KeywordsAsMolanCliComparesThem) {
  using molan::testing::shell_quote;
  const auto a = dir.write("甲.txt", molan::testing::chinese_manual_pages("man1", 60000));
  const auto b = dir.write("乙.txt", molan::testing::chinese_manual_pages("man8", 60000));
  const auto c = dir.write("丙.txt", molan::testing::chinese_manual_pages("man5", 30000));
  const auto partial = dir.path() / "乙.partial";
  const auto cli = [&](const std::string& arguments) {
    const auto result = molan::testing::molan_cli(arguments, dir.path() / "err");
    EXPECT_EQ(result.exit_code, 0) << molan::testing::read_file(dir.path() / "err");
    return result.output;
  };
  cli("--partial " + shell_quote(partial.string()) + " " + shell_quote(b.string()));

  main_window window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  open_and_count(window, {QString::fromStdString(a.string()), QString::fromStdString(b.string()),
                          QString::fromStdString(c.string())});
  keyword_view& keywords = *window.keywords();
  auto* tabs = static_cast<QTabWidget*>(window.findChild<QWidget*>("picture_tabs"));
  {
    QSignalSpy compared(&keywords, &keyword_view::compared);
    tabs->setCurrentWidget(&keywords);
    ASSERT_TRUE(compared.wait(60000));
    EXPECT_EQ(keywords.model()->rowCount(), 0);  // no text is the reference yet
  }
  auto* files = window.findChild<QTableWidget*>("files");

  const struct {
    bool partial_reference;  // 乙.partial as the reference, instead of 乙.txt marked
    int significance;        // the item of the choice: 0 all, 1 p < 0.05, … 4 p < 0.0001
    int min_target;
    std::string options;  // for molan-cli compare
  } cases[] = {
      {false, 0, 0, ""},
      {false, 2, 3, "--min-p 0.01 --min-count 3"},
      {true, 4, 0, "--min-p 0.0001"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.options);
    // 乙 is marked as the reference; partial counts chosen in the view take its place, and
    // then every text is the target.
    if (files->item(1, 4)->checkState() != Qt::Checked) {
      QSignalSpy compared(&keywords, &keyword_view::compared);
      files->item(1, 4)->setCheckState(Qt::Checked);
      ASSERT_TRUE(compared.wait(60000));
    }
    if (test.partial_reference) {
      QSignalSpy compared(&keywords, &keyword_view::compared);
      keywords.set_reference_file(partial);
      ASSERT_TRUE(compared.wait(60000));
    }
    keywords.significance_box()->setCurrentIndex(test.significance);
    keywords.min_target_box()->setValue(test.min_target);
    const std::string reference = test.partial_reference ? partial.string() : b.string();
    const std::string targets = test.partial_reference
                                    ? shell_quote(a.string()) + " " + shell_quote(b.string()) +
                                          " " + shell_quote(c.string())
                                    : shell_quote(a.string()) + " " + shell_quote(c.string());
    const std::string expected = cli("compare " + test.options + " --reference " +
                                     shell_quote(reference) + " -- " + targets);
    EXPECT_GT(std::ranges::count(expected, '\n'), 10);
    EXPECT_EQ(keyword_rows(*keywords.model()), expected);
  }

  // The export holds the rows shown, with whether each entry is used more or less.
  const auto exported = dir.path() / "关键词.csv";
  ASSERT_TRUE(keywords.export_to(QString::fromStdString(exported.string())));
  const std::string table = molan::testing::read_file(exported);
  EXPECT_NE(
      table.find("词语,词性,目标数量,参照数量,目标每百万,参照每百万,对数似然,p值,对数比,使用"),
      std::string::npos);
  EXPECT_EQ(std::ranges::count(table, '\n'), keywords.model()->rowCount() + 1);

  // Partial counts made with a user dictionary are not counts of this window's model: the
  // view refuses them and says that user dictionaries may be why.
  const auto terms = dir.write("术语.txt", "软件包管理器 10 n\n");
  const auto other = dir.path() / "乙.词典.partial";
  cli("--user-dict " + shell_quote(terms.string()) + " --partial " + shell_quote(other.string()) +
      " " + shell_quote(b.string()));
  QSignalSpy compared(&keywords, &keyword_view::compared);
  keywords.set_reference_file(other);
  ASSERT_TRUE(compared.wait(60000));
  const QString status = keywords.findChild<QLabel*>("keyword_status")->text();
  EXPECT_TRUE(status.contains("user dictionaries")) << status.toStdString();
}

}  // namespace
}  // namespace molan::workbench
