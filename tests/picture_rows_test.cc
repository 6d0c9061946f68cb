// Which rows the pictures show, and the table read back from molan-cli's form.
#include <gtest/gtest.h>

#include "cli/tsv.h"
#include "pictures/row_filter.h"
#include "pictures/rows_tsv.h"

namespace molan {
namespace {

// Blank covers the empty word, whitespace including the ideographic space U+3000, and invalid
// UTF-8 such as a lone 0xFF byte. Punctuation covers words made only of punctuation or symbols, an
// emoji among them, possibly with leading space. A word that mixes letters or digits with marks,
// such as "C++", "3.14" or "中文。", is neither.
TEST(RowFilter, KindsOfWords) {
  const struct {
    std::string_view word;
    bool blank, punctuation;
  } cases[] = {
      {"", true, false},         {" ", true, false},     {"\r\n", true, false},
      {"\t\u3000", true, false}, {"。", false, true},    {"……", false, true},
      {"《", false, true},       {" ，", false, true},   {"$", false, true},
      {"+", false, true},        {"😀", false, true},     {"北京", false, false},
      {"C++", false, false},     {"3.14", false, false}, {"e.g.", false, false},
      {"中文。", false, false},  {"\xff", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(is_blank_word(c.word), c.blank);
    EXPECT_EQ(is_punctuation_word(c.word), c.punctuation);
  }
}

// The cases show the three row_filter fields in order: tags to keep (empty keeps all), tags to
// leave out, and whether punctuation is dropped, which is true by default. Blank words such as
// "\n" are dropped even when punctuation is kept.
TEST(RowFilter, TagsAndPunctuation) {
  const std::vector<ranked_row> rows = {
      {"北京", "ns", 5, ""}, {"。", "x", 4, ""}, {"\n", "x", 3, ""},
      {"爱", "v", 2, ""},    {"我", "r", 2, ""}, {"3", "m", 1, ""},
  };
  const auto words = [&](const row_filter& filter) {
    std::string out;
    for (const ranked_row& row : filter_rows(rows, filter)) out += row.word + "|";
    return out;
  };
  EXPECT_EQ(words({}), "北京|爱|我|3|");
  EXPECT_EQ(words({{}, {}, false}), "北京|。|爱|我|3|");
  EXPECT_EQ(words({{"v", "ns"}, {}, true}), "北京|爱|");
  EXPECT_EQ(words({{}, split_tag_list("r,,m"), true}), "北京|爱|");
  EXPECT_EQ(words({{"x"}, {}, false}), "。|");
  // Empty items, from doubled, leading or trailing commas, are skipped.
  EXPECT_EQ(split_tag_list(",n,,vn,"), (std::vector<std::string>{"n", "vn"}));
}

TEST(RowsTsv, ReadsWhatMolanCliWrites) {
  const std::vector<ranked_row> rows = {{"北京", "ns", 2, "40.00000000%"},
                                        {"\t", "x", 1, "20.00000000%"},
                                        {"a\\b\n\r", "x", 1, "20.00000000%"},
                                        {"词语", "n", 1, "20.00000000%"}};
  // Written with and without a header line (the second argument), the table reads back unchanged,
  // escaped tab, backslash and line breaks included.
  EXPECT_EQ(read_ranked_rows_tsv(ranked_rows_tsv(rows)), rows);
  EXPECT_EQ(read_ranked_rows_tsv(ranked_rows_tsv(rows, true)), rows);
  // The reader accepts CRLF line ends, skips empty lines, allows a missing share column, which
  // reads as an empty share, and allows a count of 0.
  EXPECT_EQ(read_ranked_rows_tsv("北京\tns\t7\r\n\n天\tn\t0\n"),
            (std::vector<ranked_row>{{"北京", "ns", 7, ""}, {"天", "n", 0, ""}}));
  EXPECT_TRUE(read_ranked_rows_tsv("").empty());
}

// Line numbers count from 1. A count must be a whole number of at least 0 with nothing after it,
// so "-1" and "1x" are refused.
TEST(RowsTsv, NamesTheBadLine) {
  const struct {
    std::string_view text, message;
  } cases[] = {
      {"北京\tns\n", "table error: line 1: fewer than three fields (word, tag, count)"},
      {"a\tn\t1\nb\tn\tmany\n",
       "table error: line 2: the count 'many' is not a whole number of at least 0"},
      {"a\tn\t-1\n", "table error: line 1: the count '-1' is not a whole number of at least 0"},
      {"a\tn\t1x\n", "table error: line 1: the count '1x' is not a whole number of at least 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      read_ranked_rows_tsv(c.text);
      ADD_FAILURE() << "no error";
    } catch (const table_error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace molan
