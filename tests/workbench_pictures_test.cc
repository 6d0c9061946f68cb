// The workbench's tabs 表格, 词云 and 图表 in-process on the offscreen platform: the pictures
// of a real count follow the filter, are drawn once for a burst of changes and only when in
// view, and export as PNG and SVG, a failed export leaving the old file alone.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "pictures/row_filter.h"
#include "test_support.h"
#include "workbench/filter_bar.h"
#include "workbench/main_window.h"
#include "workbench/picture_tabs.h"
#include "workbench/picture_view.h"
#include "workbench/word_table_model.h"
#include "workbench_test_support.h"

namespace molan::workbench {
namespace {

using molan::testing::scratch_dir;

TEST(WorkbenchPictures, FollowTheFilterAndExport) {
  scratch_dir dir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString((dir.path() / "settings").string()));
  QSettings(QStringLiteral("栖梧社"), QStringLiteral("墨岚工作台")).clear();
  const auto text = dir.write("文本.txt", molan::testing::chinese_manual_pages("man1", 100000));
  main_window window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* tabs = window.findChild<picture_tabs*>("picture_tabs");
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(0), "表格");
  EXPECT_EQ(tabs->tabText(1), "词云");
  EXPECT_EQ(tabs->tabText(2), "图表");
  EXPECT_EQ(tabs->tabText(3), "关键词");
  EXPECT_EQ(tabs->currentIndex(), 0);
  QSignalSpy redrawn(tabs, &picture_tabs::redrawn);

  // Before a count the pictures say what to do.
  tabs->setCurrentIndex(1);
  EXPECT_EQ(window.findChild<picture_view*>("cloud_view")->message(),
            "打开文本统计后，这里显示词云。");
  tabs->setCurrentIndex(0);
  redrawn.clear();
  QSignalSpy counted(&window, &main_window::counted);
  window.open_paths({QString::fromStdString(text.string())}, "utf-8");
  ASSERT_TRUE(counted.wait(60000));

  // With the table in view no picture is drawn; opening 词云 draws the cloud at once, of
  // the most frequent words without punctuation.
  EXPECT_FALSE(redrawn.wait(600));
  tabs->setCurrentIndex(1);
  ASSERT_EQ(redrawn.count(), 1);
  const cloud_layout& cloud = tabs->cloud();
  ASSERT_EQ(cloud.words.size() + cloud.left_out.size(), 200u);
  const auto most_frequent = std::ranges::find_if_not(
      tabs->rows(), [](const ranked_row& row) { return is_punctuation_word(row.word); });
  ASSERT_NE(most_frequent, tabs->rows().end());
  EXPECT_EQ(cloud.words[0].text.toStdString(), most_frequent->word);
  for (const ranked_row& row : tabs->rows()) EXPECT_NE(row.word, "\n");
  for (const placed_word& w : cloud.words) {
    EXPECT_FALSE(is_punctuation_word(w.text.toStdString())) << w.text.toStdString();
  }

  // Typing a search draws the cloud once, after the last key, of the rows shown.
  redrawn.clear();
  type_into(window.filters()->search_field(), "文件");
  EXPECT_EQ(redrawn.count(), 0);
  ASSERT_TRUE(redrawn.wait(5000));
  EXPECT_FALSE(redrawn.wait(600));
  EXPECT_EQ(redrawn.count(), 1);
  word_table_model* model = window.model();
  ASSERT_GE(model->rowCount(), 3);
  EXPECT_EQ(tabs->cloud().words.size() + tabs->cloud().left_out.size(),
            std::min<std::size_t>(model->rowCount(), 200));
  for (const placed_word& w : tabs->cloud().words) {
    EXPECT_TRUE(w.text.contains("文件")) << w.text.toStdString();
  }

  // 图表 shows the same rows; sorting the table by word changes neither picture's rows.
  window.table_view()->sortByColumn(1, Qt::AscendingOrder);
  tabs->setCurrentIndex(2);
  ASSERT_GE(redrawn.count(), 2);
  for (std::size_t i = 1; i < tabs->rows().size(); ++i) {
    EXPECT_GE(tabs->rows()[i - 1].count, tabs->rows()[i].count);
  }

  // Exports: the PNG at twice the pixels, the SVG with the chart's bars.
  const auto png = dir.path() / "词云.png";
  const auto svg = dir.path() / "图表.svg";
  ASSERT_TRUE(tabs->export_cloud(QString::fromStdString(png.string())));
  const QImage image(QString::fromStdString(png.string()));
  EXPECT_EQ(image.size(), tabs->cloud().size * 2);
  ASSERT_TRUE(tabs->export_chart(QString::fromStdString(svg.string())));
  const std::string chart = molan::testing::read_file(svg);
  // The SVG holds each label in runs of one script: "文件 (" and "n)".
  for (const ranked_row& row : tabs->rows()) {
    EXPECT_NE(chart.find(">" + row.word + " (</text>"), std::string::npos) << row.word;
  }
  EXPECT_NE(chart.find(">前 " + std::to_string(tabs->rows().size()) + " 个词语的数量</text>"),
            std::string::npos);
  EXPECT_NE(chart.find("font-family=\"WenQuanYi Micro Hei\""), std::string::npos);

  // A failed export says so and leaves the old file as it was.
  const auto old = dir.write("old.gif", "old");
  bool told = false;
  when_shown([&](QWidget* box) {
    told = box->windowTitle() == "导出失败";
    box->close();
  });
  EXPECT_FALSE(tabs->export_chart(QString::fromStdString(old.string())));
  EXPECT_TRUE(told);
  EXPECT_EQ(molan::testing::read_file(old), "old");

  // Exported at once after a change, a picture is of the rows shown now: here none, which
  // is said, and nothing is written.
  window.filters()->search_field()->setText("没有这样的词语啊");
  const auto nothing = dir.path() / "空.svg";
  told = false;
  when_shown([&](QWidget* box) {
    told = box->windowTitle() == "导出失败";
    box->close();
  });
  EXPECT_FALSE(tabs->export_cloud(QString::fromStdString(nothing.string())));
  EXPECT_TRUE(told);
  EXPECT_TRUE(tabs->rows().empty());
  EXPECT_FALSE(std::filesystem::exists(nothing));
  window.close();
}

}  // namespace
}  // namespace molan::workbench
