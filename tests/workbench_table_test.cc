// The workbench's table without widgets: words made visible, tag groups, sorting, filters,
// the model's cells, copied text and export rows, and counting through the workbench's door
// against the plain count.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <ranges>

#include "analysis/ranking.h"
#include "analysis/tag_names.h"
#include "analysis/text_count.h"
#include "installed_model.h"
#include "test_support.h"
#include "workbench/counting.h"
#include "workbench/table_rows.h"
#include "workbench/visible_text.h"
#include "workbench/word_table_model.h"

namespace molan::workbench {
namespace {

TEST(VisibleWord, WhitespaceAndControlsAreShown) {
  const struct {
    std::string word, shown;
  } cases[] = {
      {"的", "的"},
      {"\n", "↵"},
      {" ", "␣"},
      {"\t", "⇥"},
      {"a b\n", "a␣b↵"},
      {"\r", "\\x0d"},
      {"\x7f", "\\x7f"},
      {"\u3000", "\\u3000"},
      {"\ufeff", "\\ufeff"},
      {"\u00a0", "\\xa0"},
      {"\U000f0000", "\\U000f0000"},
      {"\u2028", "\\u2028"},
      {"\\", "\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(visible_word(c.word).toStdString(), c.shown);
  }
}

TEST(TagGroups, EveryLegendTagHasTheIntendedGroup) {
  const struct {
    std::string_view tags;
    tag_group group;
  } expected[] = {
      {"n ng nr nrfg nrt ns nt nz s t tg f j jn", tag_group::nouns},
      {"v vd vg vi vn vq", tag_group::verbs},
      {"a ad ag an b bg z zg", tag_group::adjectives},
      {"d df dg", tag_group::adverbs},
      {"r rg rr rz", tag_group::pronouns},
      {"m mg mq q qe qg", tag_group::numerals},
      {"p c u ud ug uj ul uv uz y yg e o", tag_group::function_words},
      {"i in l ln", tag_group::idioms},
      {"w x", tag_group::punctuation},
      {"g h k eng en", tag_group::other},
  };
  std::size_t listed = 0;
  for (const auto& e : expected) {
    for (const auto tag : std::views::split(e.tags, ' ')) {
      const std::string_view t(tag.begin(), tag.end());
      SCOPED_TRACE(t);
      EXPECT_EQ(group_of_tag(t), e.group);
      EXPECT_TRUE(tag_chinese_name(t).has_value());
      ++listed;
    }
  }
  // The legend has as many tags as the groups above list, so no legend tag goes untested; an
  // unknown tag falls into other with an empty name.
  EXPECT_EQ(listed, tag_legend().size());  // so every tag of the legend is listed above
  EXPECT_EQ(group_of_tag("zz"), tag_group::other);
  EXPECT_EQ(tag_name_of("zz"), "");
}

// A small ranked table: counts 3, 2, 2, 1, 1 with first occurrences out of rank order.
std::shared_ptr<const word_table> small_table(bool two_files = false) {
  // Ranked by count, while first_seen puts the line feed first (0), then 的, 人民, 中国 and 跑.
  // kept_total 9 is the sum of the counts.
  auto t = std::make_shared<word_table>();
  t->words = {"的", "中国", "\n", "跑", "人民"};
  t->tags = {"uj", "ns", "x", "v", "n"};
  t->counts = {3, 2, 2, 1, 1};
  t->first_seen = {1, 3, 0, 4, 2};
  t->kept_total = 9;
  t->token_total = 12;
  t->file_names = {"/tmp/a.txt"};
  if (two_files) {
    t->file_names = {"/tmp/a.txt", "/tmp/b.txt"};
    // Each column of the two files sums to the total count (3+0, 0+2, 1+1, 1+0, 0+1), and
    // document_counts gives how many files have a nonzero count.
    t->file_counts = {{3, 0, 1, 1, 0}, {0, 2, 1, 0, 1}};
    t->document_counts = {1, 1, 2, 1, 1};
  }
  return t;
}

std::vector<std::string> words_of(const table_rows& rows, const std::vector<std::uint32_t>& at) {
  std::vector<std::string> words;
  for (const std::uint32_t r : at) words.push_back(rows.table().words[r]);
  return words;
}

TEST(TableRows, SortsStablyWithTiesInFirstOccurrenceOrder) {
  const table_rows rows(small_table(true));
  // Ties follow first_seen. By count descending, 的 (3) comes first, then the line feed (seen at 0)
  // before 中国 (3), then 人民 (2) before 跑 (4). Words sort by code point and tags by their strings.
  const struct {
    column by;
    bool descending;
    std::vector<std::string> words;
  } cases[] = {
      {{column_kind::number}, false, {"的", "中国", "\n", "跑", "人民"}},
      {{column_kind::number}, true, {"人民", "跑", "\n", "中国", "的"}},
      {{column_kind::count}, true, {"的", "\n", "中国", "人民", "跑"}},
      {{column_kind::count}, false, {"人民", "跑", "\n", "中国", "的"}},
      {{column_kind::share}, false, {"人民", "跑", "\n", "中国", "的"}},
      {{column_kind::word}, false, {"\n", "中国", "人民", "的", "跑"}},
      {{column_kind::tag}, false, {"人民", "中国", "的", "跑", "\n"}},
      {{column_kind::file_count, 1}, true, {"中国", "\n", "人民", "的", "跑"}},
      {{column_kind::documents}, true, {"\n", "的", "人民", "中国", "跑"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(words_of(rows, rows.sorted(c.by, c.descending)), c.words);
  }
}

TEST(TableRows, FiltersCombine) {
  const table_rows rows(small_table());
  const auto order = rows.sorted({column_kind::number}, false);
  // Turns off only the listed groups; a default row_filter keeps every row, as the case none
  // shows.
  auto without = [](std::initializer_list<tag_group> groups) {
    row_filter f;
    for (const tag_group g : groups) f.groups[static_cast<std::size_t>(g)] = false;
    return f;
  };
  auto text = [](QString t, bool regex = false) {
    row_filter f;
    f.text = t;
    f.regex = regex;
    return f;
  };
  row_filter long_frequent;
  long_frequent.min_length = 2;
  long_frequent.min_count = 2;
  row_filter nouns_with_min_count = without({tag_group::function_words, tag_group::verbs});
  nouns_with_min_count.min_count = 2;
  // Filters must all pass. For length and count, the line feed has count 2 but length 1, leaving
  // 中国. For groups and count, 的 and 跑 drop with their groups and 人民 by its count of 1.
  const struct {
    std::string name;
    row_filter filter;
    std::vector<std::string> words;
  } cases[] = {
      {"none", row_filter(), {"的", "中国", "\n", "跑", "人民"}},
      {"substring", text("国"), {"中国"}},
      {"regular expression", text("^.$", true), {"的", "跑"}},
      {"faulty regular expression filters nothing",
       text("(", true),
       {"的", "中国", "\n", "跑", "人民"}},
      {"no punctuation", without({tag_group::punctuation}), {"的", "中国", "跑", "人民"}},
      {"length and count", long_frequent, {"中国"}},
      {"groups and count", nouns_with_min_count, {"中国", "\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(words_of(rows, rows.filtered(order, c.filter)), c.words);
  }
  // An unbalanced parenthesis fails as a regular expression with an error text, but is valid as a
  // plain substring.
  QString error;
  EXPECT_FALSE(pattern_is_valid(text("(", true), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(pattern_is_valid(text("(", false)));
}

// Each cell of row as its text, after its kind: "t" text, "i" whole number, "d" decimal.
std::vector<std::string> kinds_and_texts(const export_row& row) {
  // The variant's index picks the letter: 0 text, 1 whole number, 2 decimal.
  std::vector<std::string> cells;
  for (const export_cell& cell : row)
    cells.push_back(std::string(1, "tid"[cell.index()]) + ' ' + cell_text(cell));
  return cells;
}

TEST(WordTableModel, CellsCopyAndExport) {
  word_table_model model;
  model.set_table(small_table(true));
  std::vector<std::string> titles;
  for (int c = 0; c < model.columnCount(); ++c) {
    titles.push_back(model.headerData(c, Qt::Horizontal).toString().toStdString());
  }
  // Each file gets a count column titled with its file name without directories.
  EXPECT_EQ(titles,
            (std::vector<std::string>{"序号", "词语", "词性", "词性名称", "数量", "词频占比",
                                      "每百万词频", "数量（a.txt）", "数量（b.txt）", "文档数"}));
  // Ascending by count gives 人民, 跑, line feed, 中国, 的, so row 2 is the line feed. Its number is
  // still 3, and per million it is 2 / 9 × 1,000,000 = 222222.22.
  model.sort(4, Qt::AscendingOrder);
  ASSERT_EQ(model.rowCount(), 5);
  auto text = [&](int r, int c) { return model.data(model.index(r, c)).toString().toStdString(); };
  EXPECT_EQ(text(2, 0), "3");
  EXPECT_EQ(text(2, 1), "↵");
  EXPECT_EQ(text(2, 3), "非语素字、标点及其他字符");
  EXPECT_EQ(text(2, 5), format_share(2, 9));
  EXPECT_EQ(text(2, 6), "222222.22");
  EXPECT_EQ(text(2, 9), "2");

  // The first argument picks the rows and the second the columns; a header line comes first.
  EXPECT_EQ(model.copy_text({2, 4}, {1, 4}).toStdString(), "词语\t数量\n↵\t2\n的\t3\n");

  row_filter no_punctuation;
  no_punctuation.groups[static_cast<std::size_t>(tag_group::punctuation)] = false;
  model.set_filter(no_punctuation);
  const auto cells = model.export_rows({0, 1, 3, 5, 6});
  ASSERT_EQ(cells.rows.size(), 5u);
  // Word, tag, count and share come first, then the other asked columns in ascending order. With
  // punctuation filtered out, four rows follow the header, still in ascending count order.
  EXPECT_EQ(kinds_and_texts(cells.rows[0]),
            (std::vector<std::string>{"t 词语", "t 词性", "t 数量", "t 词频占比", "t 序号",
                                      "t 词性名称", "t 每百万词频"}));
  // Per million for 人民 is 1 / 9 × 1,000,000 = 111111.11, kept as a decimal, while count and number
  // are whole numbers.
  EXPECT_EQ(kinds_and_texts(cells.rows[1]),
            (std::vector<std::string>{"t 人民", "t n", "i 1", "t " + format_share(1, 9), "i 5",
                                      "t 名词", "d 111111.11"}));
}

TEST(Counting, OneFileGivesTheRankedCount) {
  molan::testing::scratch_dir dir;
  const std::string text = molan::testing::chinese_manual_pages("man1", 200000);
  const auto path = dir.write("text.txt", text);
  progress_meter meter;
  const count_outcome outcome = count_files({{{path, "auto"}}, {}, 2}, meter);
  EXPECT_EQ(outcome.encodings, std::vector<std::string>{"utf-8"});
  const word_table& t = outcome.table;
  // The workbench must rank exactly as a plain count of the same text with the installed model.
  const auto expected = rank_counts(count_text(molan::testing::installed_model(), text, 1));
  ASSERT_EQ(t.size(), expected.size());
  for (std::size_t r = 0; r < t.size(); ++r) {
    ASSERT_EQ(t.words[r], expected[r].word) << r;
    ASSERT_EQ(t.tags[r], expected[r].cixing) << r;
    ASSERT_EQ(t.counts[r], expected[r].count) << r;
  }
  EXPECT_FALSE(t.per_file());
  EXPECT_EQ(t.stop_tokens(), 0);
  EXPECT_EQ(meter.done(), 2 * text.size());  // read, then cut
  EXPECT_EQ(meter.total(), 2 * text.size());
}

TEST(Counting, SeveralFilesStopWordsAndFailures) {
  molan::testing::scratch_dir dir;
  const auto a = dir.write("a.txt", "我们的中国。\n中国人民。\n");
  const auto bad = dir.write("bad.txt", "\xff\xfe\xfd");
  const auto b = dir.write("b.txt", "\xc8\xcb\xc3\xf1\xb5\xc4\xa1\xa3\n");  // 人民的。 in GB 18030
  const auto stop = dir.write("stop.txt", "。\n");
  progress_meter meter;
  const count_outcome outcome =
      count_files({{{a, "utf-8"}, {bad, "utf-8"}, {b, "auto"}}, {{stop, "auto"}}, 2}, meter);
  // The undecodable file gets an empty encoding and a failure text, and is left out of the table's
  // file names. b.txt, read as auto, is taken as gb18030.
  EXPECT_EQ(outcome.encodings, (std::vector<std::string>{"utf-8", "", "gb18030"}));
  EXPECT_EQ(outcome.failures[0], "");
  EXPECT_NE(outcome.failures[1], "");
  EXPECT_EQ(outcome.failures[2], "");
  const word_table& t = outcome.table;
  ASSERT_EQ(t.file_names.size(), 2u);
  ASSERT_TRUE(t.per_file());
  EXPECT_EQ(t.stop_tokens(), 6);  // three 。 and three line feeds
  for (std::size_t r = 0; r < t.size(); ++r) {
    EXPECT_EQ(t.counts[r], t.file_counts[0][r] + t.file_counts[1][r]);
    EXPECT_EQ(t.document_counts[r], (t.file_counts[0][r] > 0) + (t.file_counts[1][r] > 0));
  }
  // Counts tie at 2, so first occurrence in a.txt (我们, 的, 中国, 人民) orders 的, 中国, 人民, then 我们 with
  // 1.
  const std::vector<std::string> ranked = {"的", "中国", "人民", "我们"};
  EXPECT_EQ(t.words, ranked);
  EXPECT_EQ(t.counts, (std::vector<std::int64_t>{2, 2, 2, 1}));
  EXPECT_EQ(t.file_counts[0], (std::vector<std::int64_t>{1, 2, 1, 1}));
  EXPECT_EQ(t.file_counts[1], (std::vector<std::int64_t>{1, 0, 1, 0}));
  std::size_t bytes = 0;
  // Progress covers every file, the failed one and the stop list included, counted twice each.
  for (const auto& file : {a, bad, b, stop}) bytes += 2 * std::filesystem::file_size(file);
  EXPECT_EQ(meter.total(), bytes);
  EXPECT_EQ(meter.done(), bytes);
}

TEST(Counting, CancelStopsTheCount) {
  molan::testing::scratch_dir dir;
  const auto path = dir.write("text.txt", "中国人民。\n");
  progress_meter meter;
  // Cancelling before the call makes count_files throw work_cancelled rather than return a partial
  // table.
  meter.cancel();
  EXPECT_THROW(count_files({{{path, "utf-8"}}, {}, 1}, meter), work_cancelled);
}

}  // namespace
}  // namespace molan::workbench
