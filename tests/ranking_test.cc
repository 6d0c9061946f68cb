/*
 * Checks the ranking of word counts: format_share's eight-decimal percent text against fixed cases
 * and against printf's "%.8f%%", rank_counts' order by descending count with ties kept in the
 * order words were first added, and the one-line dump of ranked rows. The dump is compared with
 * Python's repr of the same tuples, produced by running /usr/bin/python3 as a command. Each word
 * is tagged "n" unless a test chooses otherwise, and dump captures dump_ranked_rows' output as a
 * string.
 */
#include "analysis/ranking.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/console_dump.h"
#include "test_support.h"

namespace molan {
namespace {

TEST(FormatShare, GivesEightDecimalsCorrectlyRounded) {
  const struct {
    std::int64_t count, total;
    std::string_view expected;
  } cases[] = {
      {1, 8, "12.50000000%"},
      {1, 3, "33.33333333%"},
      {2, 3, "66.66666667%"},
      {1, 7, "14.28571429%"},
      {3, 3, "100.00000000%"},
      {1, 1000000, "0.00010000%"},
      {1, 3000000000, "0.00000003%"},
      {1, 2048, "0.04882812%"},
      {3, 2048, "0.14648438%"},
      {0, 5, "0.00000000%"},
      {1, std::int64_t(1) << 62, "0.00000000%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(format_share(c.count, c.total), c.expected);
  }
}

// The same text as printf's "%.8f%%" in the C locale (this test's locale), exact binary
// ties (k/2048) included.
TEST(FormatShare, MatchesPrintfInTheCLocale) {
  for (const std::int64_t total :
       std::initializer_list<std::int64_t>{1, 3, 7, 2048, 3000, 65536, 1000003, 3000000000}) {
    for (std::int64_t count = 0; count <= std::min<std::int64_t>(total, 3000); ++count) {
      // The share is computed as printf's input would be: count / total × 100 in doubles. Counts
      // stop at 3000, so large totals are checked only for small counts.
      const double share = static_cast<double>(count) / static_cast<double>(total) * 100;
      char printed[400];
      std::snprintf(printed, sizeof printed, "%.8f%%", share);
      ASSERT_EQ(format_share(count, total), printed) << count << "/" << total;
    }
  }
}

// Random counts of random totals, small and up to 2^62, as printf formats them.
TEST(FormatShare, MatchesPrintfOnRandomCounts) {
  std::mt19937_64 random(15);
  for (int i = 0; i < 200000; ++i) {
    // total is 1 plus the top `bits` bits of a random word, so it lies in [1, 2^bits]. This
    // spreads totals across every magnitude up to 2^62 instead of bunching them near the top.
    const int bits = 1 + static_cast<int>(random() % 62);
    const std::int64_t total = 1 + static_cast<std::int64_t>(random() >> (64 - bits));
    const std::int64_t count =
        static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(total + 1));
    const double share = static_cast<double>(count) / static_cast<double>(total) * 100;
    char printed[400];
    std::snprintf(printed, sizeof printed, "%.8f%%", share);
    ASSERT_EQ(format_share(count, total), printed) << count << "/" << total;
  }
}

word_counts counts_of(std::initializer_list<std::pair<std::string_view, std::int64_t>> entries) {
  word_counts counts;
  for (const auto& [word, count] : entries) counts.add({word, "n"}, count);
  return counts;
}

TEST(RankCounts, SortsByCountAndKeepsFirstOccurrenceOrderForTies) {
  const auto rows = rank_counts(counts_of({{"a", 1}, {"b", 3}, {"c", 1}, {"d", 3}}));
  ASSERT_EQ(rows.size(), 4u);
  // The total is 1 + 3 + 1 + 3 = 8, so 3 / 8 = 37.5%.
  EXPECT_EQ(rows[0], (ranked_row{"b", "n", 3, "37.50000000%"}));
  EXPECT_EQ(rows[1], (ranked_row{"d", "n", 3, "37.50000000%"}));
  EXPECT_EQ(rows[2], (ranked_row{"a", "n", 1, "12.50000000%"}));
  EXPECT_EQ(rows[3], (ranked_row{"c", "n", 1, "12.50000000%"}));

  // Counts beyond 32 bits sort the same way.
  const std::int64_t big = std::int64_t{1} << 33;
  const auto big_rows =
      rank_counts(counts_of({{"a", big}, {"b", big + 1}, {"c", 7}, {"d", big}, {"e", big + 1}}));
  std::vector<std::pair<std::string, std::int64_t>> ranked;
  for (const ranked_row& row : big_rows) ranked.emplace_back(row.word, row.count);
  EXPECT_EQ(ranked, (std::vector<std::pair<std::string, std::int64_t>>{
                        {"b", big + 1}, {"e", big + 1}, {"a", big}, {"d", big}, {"c", 7}}));
}

// A count large enough to be ranked in parts on threads gives the rows of one thread.
TEST(RankCounts, ThreadsGiveTheRowsOfOne) {
  std::vector<std::string> words;
  word_counts counts;
  for (int i = 0; i < 20000; ++i) words.push_back(std::to_string(i));
  // Counts run from 1 to 97. The first word with 97 is "96", and since 96 % 3 == 0 it gets the tag
  // "v", which puts it first among the equal counts.
  for (int i = 0; i < 20000; ++i) counts.add({words[i], i % 3 ? "n" : "v"}, i % 97 + 1);
  const std::vector<ranked_row> rows = rank_counts(counts);
  ASSERT_EQ(rows.size(), 20000u);
  EXPECT_EQ(rows[0], (ranked_row{"96", "v", 97, format_share(97, counts.kept_total())}));
  // Splitting the work over 2, 3 or 8 threads must give the very same rows, ties included.
  for (unsigned threads : {2u, 3u, 8u}) EXPECT_EQ(rank_counts(counts, threads), rows) << threads;
}

std::string dump(const std::vector<ranked_row>& rows) {
  std::ostringstream out;
  dump_ranked_rows(out, rows);
  return out.str();
}

TEST(DumpRankedRows, WritesOneLine) {
  EXPECT_EQ(dump({}), "[]\n");
  // The newline word comes out as the two characters \n inside the quotes.
  EXPECT_EQ(dump({{"的", "t1", 2, "66.66666667%"}, {"\n", "t2", 1, "33.33333333%"}}),
            "[('的', 't1', 2, '66.66666667%'), ('\\n', 't2', 1, '33.33333333%')]\n");
}

TEST(QuoteText, ChoosesTheQuoteAndEscapes) {
  const struct {
    std::string_view text, expected;
  } cases[] = {
      {"it's", "\"it's\""},           {"it's \"so\"", "'it\\'s \"so\"'"},
      {"say \"hi\"", "'say \"hi\"'"}, {"a\\b", "'a\\\\b'"},
      {"\t\r\n", "'\\t\\r\\n'"},      {"\u3000\u00a0 ", "'\\u3000\\xa0 '"},
      {"\U00020BB7", "'\U00020BB7'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(quote_text(c.text), c.expected);
  }
}

// The dump must read exactly like the console's own rendering of the same tuples, which
// is Python's repr; Python is the oracle here.
TEST(DumpRankedRows, MatchesPythonRepr) {
  const std::vector<std::string> words = {
      "'",          "\"",           "'\"",        "\\",
      "\t",         "\n",           "\r",         std::string(1, '\0'),
      "\x7f",       "\u00a0",       "\u00ad",     "\u200b",
      "\u2028",     "\u3000",       "\ufeff",     "\ue000",
      "\u0378",     "\U00020BB7",   "\U0001F600", "中文 词",
      "\x1f\u0085", "\u061c\u180e", "\U000E0001", "\U0010FFFF",
  };
  std::vector<ranked_row> rows;
  std::string hex_lines;
  for (const std::string& word : words) {
    rows.push_back({word, "x", 1, "4.16666667%"});
    // Each word goes to Python as one hex line, so NUL, newlines and quotes pass through the file
    // and the shell unchanged.
    for (unsigned char byte : word) hex_lines += fmt::format("{:02x}", byte);
    hex_lines += '\n';
  }
  testing::scratch_dir dir;
  const auto input = dir.write("words.hex", hex_lines);
  // Splitting on newlines leaves an empty piece after the final newline, which [:-1] drops.
  const auto result = testing::run_command(
      "/usr/bin/python3 -c \"import sys\n"
      "words=[bytes.fromhex(l).decode() for l in open(sys.argv[1]).read().split('\\n')[:-1]]\n"
      "sys.stdout.buffer.write((repr([(w, 'x', 1, '4.16666667%') for w in words])+'\\n')"
      ".encode())\" " +
      testing::shell_quote(input.string()));
  ASSERT_EQ(result.exit_code, 0);
  // The two outputs are compared byte for byte, including the final newline.
  EXPECT_EQ(dump(rows), result.output);
}

}  // namespace
}  // namespace molan
