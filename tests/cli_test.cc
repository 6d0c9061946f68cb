// molan-cli run as a user runs it: its output, its totals and its exit codes.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace molan {
namespace {

using testing::scratch_dir;
using testing::shell_quote;

// Runs molan-cli with arguments; standard error goes to the file err.
testing::command_result molan_cli(const std::string& arguments, const std::filesystem::path& err) {
  const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "molan-cli";
  return testing::run_command(shell_quote(program.string()) + " " + arguments + " 2>" +
                              shell_quote(err.string()));
}

TEST(MolanCli, PrintsTheRankedTable) {
  scratch_dir dir;
  const auto text = dir.write("text.txt", "我爱北京。我爱北京\t天安门。\n");
  const auto gbk = dir.write("gbk.txt",
                             "\xCE\xD2\xB0\xAE\xB1\xB1\xBE\xA9\xA1\xA3\xCE\xD2\xB0\xAE\xB1\xB1"
                             "\xBE\xA9\t\xCC\xEC\xB0\xB2\xC3\xC5\xA1\xA3\r\n");
  const auto stop = dir.write("stop.txt", "我\n");
  const auto err = dir.path() / "err";
  const std::string tsv =
      "词语\t词性\t数量\t词频占比\n"
      "我\tr\t2\t18.18181818%\n爱\tv\t2\t18.18181818%\n北京\tns\t2\t18.18181818%\n"
      "。\tx\t2\t18.18181818%\n\\t\tx\t1\t9.09090909%\n天安门\tns\t1\t9.09090909%\n"
      "\\n\tx\t1\t9.09090909%\n";
  const struct {
    std::string arguments, output, totals;
  } cases[] = {
      {shell_quote(text.string()), tsv, "tokens: 11\nkept: 11\nentries: 7\n"},
      {"--encoding gb18030 " + shell_quote(gbk.string()), tsv,
       "tokens: 11\nkept: 11\nentries: 7\n"},
      {"--encoding ANSI --threads 1 " + shell_quote(gbk.string()), tsv,
       "tokens: 11\nkept: 11\nentries: 7\n"},
      {"--stop " + shell_quote(stop.string()) + " --format repr " + shell_quote(text.string()),
       "[('爱', 'v', 2, '25.00000000%'), ('北京', 'ns', 2, '25.00000000%'), "
       "('。', 'x', 2, '25.00000000%'), ('\\t', 'x', 1, '12.50000000%'), "
       "('天安门', 'ns', 1, '12.50000000%')]\n",
       "tokens: 11\nkept: 8\nentries: 5\n"},
      {"--tokens " + shell_quote(text.string()),
       "我\tr\n爱\tv\n北京\tns\n。\tx\n我\tr\n爱\tv\n北京\tns\n\\t\tx\n天安门\tns\n。\tx\n\\n\tx\n",
       "tokens: 11\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto result = molan_cli(c.arguments, err);
    EXPECT_EQ(result.exit_code, 0) << testing::read_file(err);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(testing::read_file(err), c.totals);
  }
}

TEST(MolanCli, SameOutputOnAnyNumberOfThreads) {
  scratch_dir dir;
  const auto text = dir.path() / "pages.txt";
  std::ofstream(text) << testing::chinese_manual_pages("man1", 600000);
  const auto one = molan_cli("--threads 1 " + shell_quote(text.string()), dir.path() / "err1");
  const auto two = molan_cli("--threads 2 " + shell_quote(text.string()), dir.path() / "err2");
  const auto many =
      molan_cli("--threads 7 --format tsv " + shell_quote(text.string()), dir.path() / "err7");
  EXPECT_GT(one.output.size(), 10000u);
  EXPECT_EQ(one.output, two.output);
  EXPECT_EQ(one.output, many.output);
}

// The workbook holds the ranked table that the tool prints, row for row, as xlrd reads it.
TEST(MolanCli, SavesTheRankedTableAsAWorkbook) {
  scratch_dir dir;
  const auto text = dir.path() / "pages.txt";
  std::ofstream(text) << testing::chinese_manual_pages("man5", 100000);
  const auto xls = dir.path() / "out.xls";
  const auto table = molan_cli(
      "--xls " + shell_quote(xls.string()) + " " + shell_quote(text.string()), dir.path() / "err");
  ASSERT_EQ(table.exit_code, 0);

  std::string expected = "sheet\tsheet1\n";
  std::istringstream lines(table.output);
  std::size_t row = 0;
  for (std::string line; std::getline(lines, line); ++row) {
    std::istringstream fields(line);
    std::size_t column = 0;
    for (std::string field; std::getline(fields, field, '\t'); ++column) {
      const bool number = row > 0 && column == 2;
      expected += fmt::format("{}\t{}\t{}\t{}\n", row, column, number ? "number" : "text", field);
    }
  }
  EXPECT_GT(row, 1000u);
  const auto read = testing::run_command("/usr/bin/python3 " MOLAN_TEST_SOURCE_DIR "/read_xls.py " +
                                         shell_quote(xls.string()));
  EXPECT_EQ(read.output, expected);
}

TEST(MolanCli, TagNamesNameEveryRow) {
  scratch_dir dir;
  const auto text = dir.path() / "pages.txt";
  std::ofstream(text) << testing::chinese_manual_pages("man5", 100000);
  const auto table = molan_cli("--tag-names " + shell_quote(text.string()), dir.path() / "err");
  ASSERT_EQ(table.exit_code, 0);
  std::istringstream lines(table.output);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "词语\t词性\t数量\t词频占比\t词性名称");
  std::size_t rows = 0;
  for (; std::getline(lines, line); ++rows) {
    const std::string name = line.substr(line.rfind('\t') + 1);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;
    EXPECT_FALSE(name.empty() || name.find_first_of("0123456789%") != std::string::npos) << line;
    if (line.starts_with("的\tuj\t")) {
      EXPECT_EQ(name, "结构助词“的”");
    }
  }
  EXPECT_GT(rows, 1000u);
}

TEST(MolanCli, ExitCodes) {
  scratch_dir dir;
  const auto gbk = dir.write("gbk.txt", "\xD6\xD0\xCE\xC4");
  const auto err = dir.path() / "err";
  const struct {
    std::string arguments;
    int exit_code;
    std::string message;
  } cases[] = {
      {shell_quote((dir.path() / "missing.txt").string()), 1, "missing.txt"},
      {shell_quote(gbk.string()), 1, "decode error"},
      {"--encoding latin-1 " + shell_quote(gbk.string()), 2, "latin-1"},
      {"--threads 0 " + shell_quote(gbk.string()), 2, "--threads"},
      {"", 2, "FILE is required"},
      {"--help", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(molan_cli(c.arguments, err).exit_code, c.exit_code);
    EXPECT_NE(testing::read_file(err).find(c.message), std::string::npos)
        << testing::read_file(err);
  }
}

// A failed write to standard output is an error, for every form of output.
TEST(MolanCli, FailedOutputIsAnError) {
  scratch_dir dir;
  const auto text = dir.path() / "pages.txt";
  std::ofstream(text) << testing::chinese_manual_pages("man5", 100000);
  const auto err = dir.path() / "err";
  for (const std::string format : {"--tokens", "--format tsv", "--format repr"}) {
    SCOPED_TRACE(format);
    const auto result = molan_cli(format + " " + shell_quote(text.string()) + " >/dev/full", err);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(testing::read_file(err).find(
                  "molan-cli: write error: cannot write standard output: No space left on device"),
              std::string::npos)
        << testing::read_file(err);
  }
}

// What can fail without the text fails before the text is counted: the text here does not
// decode, and it is not the error shown.
TEST(MolanCli, BadStopFilesAndOutputPathsAreFoundFirst) {
  scratch_dir dir;
  const auto gbk = dir.write("gbk.txt", "\xD6\xD0\xCE\xC4");
  const auto bad_stop = dir.write("bad-stop.txt", "\xFF");
  std::filesystem::create_directory(dir.path() / "folder");
  const auto err = dir.path() / "err";
  const std::string d = dir.path().string() + "/";
  const struct {
    std::string option, message;
  } cases[] = {
      {"--stop " + shell_quote(d + "missing.txt"),
       "read error: cannot open '" + d + "missing.txt': No such file or directory"},
      {"--stop " + shell_quote(bad_stop.string()),
       "'" + bad_stop.string() + "' is not valid utf-8"},
      {"--xls " + shell_quote(d + "missing/out.xls"),
       "write error: cannot write '" + d + "missing/out.xls': No such file or directory"},
      {"--xls " + shell_quote(d + "folder"), "cannot write '" + d + "folder': Is a directory"},
      {"--xls " + shell_quote(d + "gbk.txt/out.xls"), "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(molan_cli(c.option + " " + shell_quote(gbk.string()), err).exit_code, 1);
    EXPECT_NE(testing::read_file(err).find(c.message), std::string::npos)
        << testing::read_file(err);
  }
}

// A workbook that cannot be written (here: larger than the file size limit) leaves the
// table printed, and the exit status 1.
TEST(MolanCli, PrintsTheTableWhenTheWorkbookFails) {
  scratch_dir dir;
  const auto text = dir.write("text.txt", "我爱北京。我爱北京\t天安门。\n");
  const auto xls = dir.path() / "out.xls";
  const auto err = dir.path() / "err";
  const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "molan-cli";
  const auto result =
      testing::run_command("trap '' XFSZ; ulimit -f 1; exec " + shell_quote(program.string()) +
                           " --xls " + shell_quote(xls.string()) + " " +
                           shell_quote(text.string()) + " 2>" + shell_quote(err.string()));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output, molan_cli(shell_quote(text.string()), dir.path() / "err2").output);
  EXPECT_NE(testing::read_file(err).find("molan-cli: write error: cannot write '" + xls.string() +
                                         "': File too large"),
            std::string::npos)
      << testing::read_file(err);
  EXPECT_FALSE(std::filesystem::exists(xls));
}

}  // namespace
}  // namespace molan
