// molan-cli --kwic run as a user runs it: as many lines as the ranked table counts, contexts
// that stay in their file, escaping and errors.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_support.h"

namespace molan {
namespace {

using testing::scratch_dir;
using testing::molan_cli;
using testing::shell_quote;

// The count the ranked table gives the entry WORD (any tag) or WORD/TAG.
std::int64_t table_count(const std::string& table, const std::string& word,
                         const std::string& tag = "") {
  // Each line is split on tabs into word, tag and count; with no tag given, every tag of the word
  // adds to the sum.
  std::istringstream lines(table);
  std::int64_t count = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string w, t, n;
    std::getline(fields, w, '\t');
    std::getline(fields, t, '\t');
    std::getline(fields, n, '\t');
    if (w == word && (tag.empty() || t == tag)) count += std::stoll(n);
  }
  return count;
}

std::size_t line_count(const std::string& text) {
  // Counts newline characters, so a last line without one is not counted.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(MolanCliKwic, PrintsALineForEveryCountedOccurrence) {
  scratch_dir dir;
  const auto text = dir.path() / "pages.txt";
  std::ofstream(text) << testing::chinese_manual_pages("man1", 300000);
  const auto stop = dir.write("stop.txt", "的\n是 文件\n");
  const auto err = dir.path() / "err";
  for (const std::string& stop_option : {std::string(), "--stop " + shell_quote(stop.string())}) {
    // The plain ranked table, run with the same stop option as the --kwic runs so that both count
    // the same tokens.
    const auto table = molan_cli(stop_option + " " + shell_quote(text.string()), err);
    ASSERT_EQ(table.exit_code, 0);
    for (const auto& [word, tag] : {std::pair<std::string, std::string>{"的", ""},
                                    {"的", "uj"},
                                    {"文件", "n"},
                                    {"命令", ""},
                                    {"，", "x"}}) {
      const std::string entry = tag.empty() ? word : word + "/" + tag;
      SCOPED_TRACE(stop_option + " " + entry);
      const auto one = molan_cli("--threads 1 --kwic " + shell_quote(entry) + " " + stop_option +
                                     " " + shell_quote(text.string()),
                                 err);
      ASSERT_EQ(one.exit_code, 0);
      // With the stop list a stopped entry can count nothing, so only the plain runs need many
      // lines.
      if (stop_option.empty()) {
        EXPECT_GT(line_count(one.output), 10u);
      }
      EXPECT_EQ(static_cast<std::int64_t>(line_count(one.output)),
                table_count(table.output, word, tag));
      // The error stream reports the number of printed lines and nothing else.
      EXPECT_EQ(testing::read_file(err), "lines: " + std::to_string(line_count(one.output)) + "\n");
      // Two threads must give the same lines in the same order as one.
      const auto two = molan_cli("--threads 2 --kwic " + shell_quote(entry) + " " + stop_option +
                                     " " + shell_quote(text.string()),
                                 err);
      EXPECT_EQ(two.output, one.output);
    }
  }
}

TEST(MolanCliKwic, ContextsStayInTheirFileAndAreEscaped) {
  scratch_dir dir;
  const auto first = dir.write("一.txt", "我爱北京天安门\n北京\t\\站\n");
  const auto second = dir.write("二.txt", "\xCE\xD2\xB0\xAE\xB1\xB1\xBE\xA9");  // 我爱北京 in GBK
  const auto third = dir.write("三.txt", "上海北京");
  const auto err = dir.path() / "err";
  // Only the first and third files are given; the fields are file, line, character offset from the
  // file's start, left context, match and right context.
  const auto result = molan_cli("--kwic 北京/ns --context 3 " + shell_quote(first.string()) + " " +
                                    shell_quote(third.string()),
                                err);
  ASSERT_EQ(result.exit_code, 0) << testing::read_file(err);
  const std::string a = first.string(), c = third.string();
  EXPECT_EQ(result.output, a + "\t1\t2\t我爱\t北京\t天安门\n" +          //
                               a + "\t2\t8\t安门↵\t北京\t\\t\\\\站\n" +  //
                               c + "\t1\t2\t上海\t北京\t\n");
  const auto gbk = molan_cli("--encoding gb18030 --kwic 北京 " + shell_quote(second.string()), err);
  EXPECT_EQ(gbk.output, second.string() + "\t1\t2\t我爱\t北京\t\n");
  // The error file is rewritten on every run, so this is the GBK run's count.
  EXPECT_EQ(testing::read_file(err), "lines: 1\n");
}

// Each bad combination must exit with 2, print nothing on standard output, and name the problem on
// the error stream.
TEST(MolanCliKwic, WrongOptionsAreUsageErrors) {
  scratch_dir dir;
  const auto text = dir.write("text.txt", "我爱北京\n");
  const auto err = dir.path() / "err";
  const struct {
    std::string arguments, message;
  } cases[] = {
      {"--kwic 北京/zz", "molan-cli: --kwic: unknown tag: \"zz\" in \"北京/zz\""},
      {"--kwic /ns", "no word to look for"},
      {"--context 3", "--context requires --kwic"},
      {"--kwic 北京 --context -1", "--context"},
      {"--kwic 北京 --tokens", "excludes"},
      {"--kwic 北京 --xls out.xls", "excludes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto result = molan_cli(c.arguments + " " + shell_quote(text.string()), err);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_NE(testing::read_file(err).find(c.message), std::string::npos)
        << testing::read_file(err);
  }
}

}  // namespace
}  // namespace molan
