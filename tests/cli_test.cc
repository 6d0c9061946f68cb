// molan-cli run as a user runs it: its output, its totals and its exit codes.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/partial_file.h"
#include "installed_model.h"
#include "test_support.h"

namespace molan {
namespace {

using testing::molan_cli;
using testing::scratch_dir;
using testing::shell_quote;

TEST(MolanCli, PrintsTheRankedTable) {
  scratch_dir dir;
  // The tab and the final line feed are tokens too, printed as \t and \n.
  const auto text = dir.write("text.txt", "我爱北京。我爱北京\t天安门。\n");
  // These bytes are read below with --encoding gb18030 and ANSI. They are expected to give the
  // same table as text.txt, even though their line ends in CR LF.
  const auto gbk = dir.write("gbk.txt",
                             "\xCE\xD2\xB0\xAE\xB1\xB1\xBE\xA9\xA1\xA3\xCE\xD2\xB0\xAE\xB1\xB1"
                             "\xBE\xA9\t\xCC\xEC\xB0\xB2\xC3\xC5\xA1\xA3\r\n");
  // With this stop file, 11 tokens leave 8: both 我 and the one \n go. Each count of 2 then becomes
  // 2/8 = 25.00000000%.
  const auto stop = dir.write("stop.txt", "我\n");
  const auto err = dir.path() / "err";
  // Shares have eight decimals: 2 of 11 tokens is 18.18181818%. Equal counts keep the order of
  // first occurrence, so 我, 爱, 北京 and 。 come before \t, 天安门 and \n.
  const std::string tsv =
      "词语\t词性\t数量\t词频占比\n"
      "我\tr\t2\t18.18181818%\n爱\tv\t2\t18.18181818%\n北京\tns\t2\t18.18181818%\n"
      "。\tx\t2\t18.18181818%\n\\t\tx\t1\t9.09090909%\n天安门\tns\t1\t9.09090909%\n"
      "\\n\tx\t1\t9.09090909%\n";
  const struct {
    // totals is what standard error must hold: tokens cut, tokens kept and distinct entries;
    // --tokens prints only the first.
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
  // The seven-thread run also names --format tsv, and its equal output shows that tsv is the
  // default form.
  const auto many =
      molan_cli("--threads 7 --format tsv " + shell_quote(text.string()), dir.path() / "err7");
  // Guards against an empty table, which every thread count would print alike.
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

  // The expected dump lists each cell as row, column, type and value. Only column 2 (数量) below the
  // header is a number, so shares stay text.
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
  // MOLAN_TEST_SOURCE_DIR is a string literal, joined to its neighbours at compile time.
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
  // 词性名称 is added after the four usual columns.
  EXPECT_EQ(line, "词语\t词性\t数量\t词频占比\t词性名称");
  std::size_t rows = 0;
  for (; std::getline(lines, line); ++rows) {
    const std::string name = line.substr(line.rfind('\t') + 1);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;
    // A name is never empty and contains no digit or %, so it cannot be a count or a share shifted
    // into the last field.
    EXPECT_FALSE(name.empty() || name.find_first_of("0123456789%") != std::string::npos) << line;
    if (line.starts_with("的\tuj\t")) {
      EXPECT_EQ(name, "结构助词“的”");
    }
  }
  EXPECT_GT(rows, 1000u);
}

TEST(MolanCli, ExitCodes) {
  scratch_dir dir;
  // These bytes are not valid UTF-8, so the default encoding fails with a decode error, while
  // --encoding latin-1 is refused as an argument.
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
    // The empty message of --help is found in any output.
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
    // The redirection sends standard output to /dev/full, where every write fails with no space
    // left on the device.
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
  // These bytes do not decode as UTF-8. An error about the text would therefore show that counting
  // had started before the option was checked.
  const auto gbk = dir.write("gbk.txt", "\xD6\xD0\xCE\xC4");
  const auto bad_stop = dir.write("bad-stop.txt", "\xFF");
  std::filesystem::create_directory(dir.path() / "folder");
  const auto err = dir.path() / "err";
  const std::string d = dir.path().string() + "/";
  // Each option names a stop file or workbook that cannot be used: one that is missing, one that
  // is not UTF-8, one in a missing folder, a folder itself, or a path below a regular file.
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
  // molan-cli is looked up next to the running test binary, which /proc/self/exe links to.
  const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "molan-cli";
  // trap '' XFSZ ignores the signal a process gets when it passes the file size limit, so the
  // write fails with File too large instead of ending the process. ulimit -f 1 sets that limit to
  // one block, and exec runs molan-cli in place of the shell.
  const auto result =
      testing::run_command("trap '' XFSZ; ulimit -f 1; exec " + shell_quote(program.string()) +
                           " --xls " + shell_quote(xls.string()) + " " +
                           shell_quote(text.string()) + " 2>" + shell_quote(err.string()));
  EXPECT_EQ(result.exit_code, 1);
  // Standard output still holds the same table as a run without --xls.
  EXPECT_EQ(result.output, molan_cli(shell_quote(text.string()), dir.path() / "err2").output);
  EXPECT_NE(testing::read_file(err).find("molan-cli: write error: cannot write '" + xls.string() +
                                         "': File too large"),
            std::string::npos)
      << testing::read_file(err);
  // The partly written workbook is not left behind.
  EXPECT_FALSE(std::filesystem::exists(xls));
}

// Manual pages cut into files at line ends, in a folder, with a stop-word file.
struct corpus {
  // dir is declared first and so is built first; folder and stop both use its path.
  scratch_dir dir;
  std::filesystem::path folder = dir.path() / "语料";
  std::vector<std::filesystem::path> files;  // in sorted order, as the folder lists them
  std::filesystem::path stop = dir.write("stop.txt", testing::chinese_manual_pages("man8", 3000));

  explicit corpus(std::size_t count) {
    const std::string pages = testing::chinese_manual_pages("man1", 60000 * count);
    std::filesystem::create_directories(folder / "第二部");
    for (std::size_t i = 0, at = 0; i < count; ++i) {
      // Each file ends just past the first line feed found from its share of the pages. With six
      // files, file 2 ends after the first line feed at or after byte size·3/6, and the last file
      // takes the rest.
      const std::size_t end =
          i + 1 == count ? pages.size() : pages.find('\n', pages.size() * (i + 1) / count) + 1;
      // The first half of the files lie in the folder and the rest in its subfolder 第二部, so a
      // folder argument must reach into subfolders.
      const auto name = i < count / 2 ? folder / fmt::format("{}.txt", i)
                                      : folder / "第二部" / fmt::format("{}.txt", i);
      std::ofstream(name) << pages.substr(at, end - at);
      files.push_back(name);
      at = end;
    }
  }
  std::string arguments(std::size_t first, std::size_t last) const {
    std::string out;
    // Gives the files [first, last), each quoted and preceded by a space.
    for (std::size_t i = first; i < last; ++i) out += " " + shell_quote(files[i].string());
    return out;
  }
};

// Several files count as their whole text; a folder stands for its .txt files in path
// order; each file may come in its own encoding.
TEST(MolanCli, CountsSeveralFilesAsTheirWholeText) {
  scratch_dir dir;
  const auto a = dir.write("a.txt", "我爱北京。\n");
  const auto b = dir.write("b.txt", "\xCC\xEC\xB0\xB2\xC3\xC5\xA3\xAC\xCE\xD2\xB0\xAE\xA1\xA3\n");
  const auto whole = dir.write("whole.txt", "我爱北京。\n天安门，我爱。\n");
  const auto folder = dir.path() / "folder";
  std::filesystem::create_directories(folder / "sub");
  std::filesystem::copy(a, folder / "1.txt");
  std::filesystem::copy(b, folder / "sub" / "0.txt");
  // 2.md holds b's bytes but is not a .txt file, so the folder skips it by default.
  std::filesystem::copy(b, folder / "2.md");
  const auto err = dir.path() / "err";
  // The single file's table is what every case must print.
  const std::string expected = molan_cli(shell_quote(whole.string()), err).output;
  const std::string f = folder.string() + "/";
  // With --encoding auto, each file's detected encoding is reported on standard error, and several
  // files add a files: line. The folder gives 1.txt and then sub/0.txt, in path order; --glob
  // '[12].*' takes 1.txt and 2.md instead and leaves 0.txt out.
  const struct {
    std::string arguments, error;
  } cases[] = {
      {"--encoding auto " + shell_quote(a.string()) + " " + shell_quote(b.string()),
       "encoding: utf-8\t" + a.string() + "\nencoding: gb18030\t" + b.string() +
           "\ntokens: 11\nkept: 11\nentries: 7\nfiles: 2\n"},
      {"--encoding auto " + shell_quote(folder.string()),
       "encoding: utf-8\t" + f + "1.txt\nencoding: gb18030\t" + f +
           "sub/0.txt\ntokens: 11\nkept: 11\nentries: 7\nfiles: 2\n"},
      {"--encoding auto --glob '[12].*' " + shell_quote(folder.string()),
       "encoding: utf-8\t" + f + "1.txt\nencoding: gb18030\t" + f +
           "2.md\ntokens: 11\nkept: 11\nentries: 7\nfiles: 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto result = molan_cli(c.arguments, err);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(testing::read_file(err), c.error);
  }
}

// A bad file stops the run with the error naming it, unless --skip-bad; a folder with no
// matching file is an error too.
TEST(MolanCli, BadFilesStopTheRunOrAreSkipped) {
  scratch_dir dir;
  const auto good = dir.write("good.txt", "我爱北京。\n");
  const auto bad = dir.write("bad.txt", "\xFF\xFF");
  std::filesystem::create_directory(dir.path() / "empty");
  const auto err = dir.path() / "err";
  const std::string files = shell_quote(good.string()) + " " + shell_quote(bad.string()) + " " +
                            shell_quote((dir.path() / "missing.txt").string());
  // With --skip-bad only good.txt is counted: 我, 爱, 北京, 。 and \n make 5 tokens and 5 entries. When
  // every file is skipped the run still fails, and an empty folder fails with a message naming the
  // default '*.txt' pattern.
  const struct {
    std::string arguments;
    int exit_code;
    std::string error;
  } cases[] = {
      {files, 1, "molan-cli: decode error: '" + bad.string() + "' is not valid utf-8"},
      {"--skip-bad " + files, 0,
       "skipped: decode error: '" + bad.string() +
           "' is not valid utf-8: byte 0xFF at byte offset 0\nskipped: read error: cannot open '" +
           (dir.path() / "missing.txt").string() +
           "': No such file or directory\ntokens: 5\nkept: 5\nentries: 5\n"},
      {"--skip-bad " + shell_quote(bad.string()), 1,
       "molan-cli: read error: no file could be read"},
      {shell_quote((dir.path() / "empty").string()), 1, "has a name that matches '*.txt'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(molan_cli(c.arguments, err).exit_code, c.exit_code);
    EXPECT_NE(testing::read_file(err).find(c.error), std::string::npos) << testing::read_file(err);
  }
}

// The columns each file and the corpus add, with stop words.
TEST(MolanCli, PerFileAndPerMillionColumns) {
  scratch_dir dir;
  const auto a = dir.write("a.txt", "我爱北京。我爱北京\t天安门。\n");
  // The name holds a comma and quotes, and the header prints it as it is.
  const auto b = dir.write("b,\"2\".txt", "北京，北京。\n");
  const auto stop = dir.write("stop.txt", "我\n");
  const auto err = dir.path() / "err";
  const std::string files = shell_quote(a.string()) + " " + shell_quote(b.string());
  const std::string stopped = "--stop " + shell_quote(stop.string()) + " ";
  // "\n" is a stop word too, as the stop-word file ends a line.
  const std::string rows =
      "北京\tns\t4\t33.33333333%\t2\t2\t2\t333333.33\n"
      "。\tx\t3\t25.00000000%\t2\t1\t2\t250000.00\n"
      "爱\tv\t2\t16.66666667%\t2\t0\t1\t166666.67\n"
      "\\t\tx\t1\t8.33333333%\t1\t0\t1\t83333.33\n"
      "天安门\tns\t1\t8.33333333%\t1\t0\t1\t83333.33\n"
      "，\tx\t1\t8.33333333%\t0\t1\t1\t83333.33\n";
  // a.txt keeps 11 − 2 (我) − 1 (\n) = 8 tokens and b keeps 5 − 1 (\n) = 4, so 12 in all. 北京 counts
  // 2 + 2 = 4, giving 4/12 = 33.33333333% and 333333.33 per million. The per-file columns follow
  // the order of the files, then come 文档数 and 每百万词频.
  const std::string header =
      "词语\t词性\t数量\t词频占比\t" + a.string() + "\t" + b.string() + "\t文档数\t每百万词频\n";
  // This is b.txt alone and without stop words: 5 tokens, so each single punctuation mark is 1/5 =
  // 20%. One file still gets a per-file column and 文档数, and the tag name comes before them.
  const std::string punctuation = "\tx\t1\t20.00000000%\t非语素字、标点及其他字符\t1\t1\n";
  const struct {
    std::string arguments, output;
  } cases[] = {
      {stopped + "--per-file --per-million " + files, header + rows},
      {stopped + "--per-million " + files,
       "词语\t词性\t数量\t词频占比\t每百万词频\n北京\tns\t4\t33.33333333%\t333333.33\n"
       "。\tx\t3\t25.00000000%\t250000.00\n爱\tv\t2\t16.66666667%\t166666.67\n"
       "\\t\tx\t1\t8.33333333%\t83333.33\n天安门\tns\t1\t8.33333333%\t83333.33\n"
       "，\tx\t1\t8.33333333%\t83333.33\n"},
      {"--per-file --tag-names " + shell_quote(b.string()),
       "词语\t词性\t数量\t词频占比\t词性名称\t" + b.string() + "\t文档数\n" +
           "北京\tns\t2\t40.00000000%\t地名\t2\t1\n，" + punctuation + "。" + punctuation + "\\n" +
           punctuation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto result = molan_cli(c.arguments, err);
    EXPECT_EQ(result.exit_code, 0) << testing::read_file(err);
    EXPECT_EQ(result.output, c.output);
  }
  // The repr form takes no per-file columns, so this is an argument error.
  EXPECT_EQ(molan_cli("--format repr --per-file " + files, err).exit_code, 2);
}

// Every --out file holds the printed table, in its format, as independent readers read it;
// outputs that cannot be written are found before the count, and a failed write leaves
// nothing behind.
TEST(MolanCli, ExportsTheTableInEveryFormat) {
  scratch_dir dir;
  const auto a = dir.write("a.txt", "我爱北京。我爱北京\t天安门。\n");
  const auto b = dir.write("b.txt", "北京，北京。\n");
  const auto err = dir.path() / "err";
  const std::string files = shell_quote(a.string()) + " " + shell_quote(b.string());
  const auto out = [&](std::string_view name) { return dir.path() / name; };
  // Each --out takes its format from its extension, in any letter case (t.CSV); --xls writes the
  // older workbook format.
  const auto result = molan_cli(
      "--per-file --per-million --out " + shell_quote(out("t.tsv").string()) + " --out " +
          shell_quote(out("t.CSV").string()) + " --out " + shell_quote(out("t.xlsx").string()) +
          " --xls " + shell_quote(out("t.xls").string()) + " " + files,
      err);
  ASSERT_EQ(result.exit_code, 0) << testing::read_file(err);
  // The TSV file equals standard output byte for byte.
  EXPECT_EQ(testing::read_file(out("t.tsv")), result.output);
  const auto read = [](const char* script, const std::filesystem::path& file) {
    return testing::run_command("/usr/bin/python3 " MOLAN_TEST_SOURCE_DIR "/" +
                                std::string(script) + " " + shell_quote(file.string()))
        .output;
  };
  const std::string csv = read("read_csv.py", out("t.CSV"));
  // Without stop words, a.txt and b.txt make 11 + 5 = 16 tokens. Row 2 is 。 with 2 + 1 = 3, so
  // 3/16 = 18.75000000% and 187500.00 per million.
  EXPECT_NE(csv.find("2\t3\t18.75000000%\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("2\t7\t187500.00\n"), std::string::npos) << csv;
  const std::string xlsx = read("read_xlsx.py", out("t.xlsx"));
  // Row 1 is 北京 with 4 of 16 tokens. Its share stays text, while 每百万词频 is stored as the number
  // 250000 with the number format 0.00.
  for (const char* cell : {"1\t0\ttext\t北京", "1\t2\tnumber\t4", "1\t3\ttext\t25.00000000%",
                           "1\t4\tnumber\t2", "1\t6\tnumber\t2", "1\t7\tnumber\t250000\t0.00"}) {
    EXPECT_NE(xlsx.find(cell), std::string::npos) << cell << '\n' << xlsx;
  }
  const std::string xls = read("read_xls.py", out("t.xls"));
  // The older workbook holds 每百万词频 as text.
  EXPECT_NE(xls.find("1\t7\ttext\t250000.00"), std::string::npos) << xls;

  // Found before the count: the texts do not decode, and that is not the error shown.
  const auto gbk = dir.write("gbk.txt", "\xD6\xD0\xCE\xC4");
  // An unknown extension and a missing folder are both refused before counting, and ok.csv, named
  // before them, is not written.
  for (const std::string bad : {"x.doc", "missing/x.csv"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(molan_cli("--out " + shell_quote(out("ok.csv").string()) + " --out " +
                            shell_quote(out(bad).string()) + " " + shell_quote(gbk.string()),
                        err)
                  .exit_code,
              1);
    EXPECT_NE(testing::read_file(err).find("write error: cannot write '" + out(bad).string()),
              std::string::npos)
        << testing::read_file(err);
    EXPECT_FALSE(std::filesystem::exists(out("ok.csv")));
  }

  // Too large to write: nothing is left, the other outputs are written, the exit status is 1.
  const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "molan-cli";
  const std::string large = testing::chinese_manual_pages("man1", 200000);
  const auto big = dir.write("big.txt", large);
  // With a limit of 64 blocks the workbook can be written but the CSV cannot.
  const auto limited = testing::run_command(
      "trap '' XFSZ; ulimit -f 64; exec " + shell_quote(program.string()) + " --out " +
      shell_quote(out("big.xlsx").string()) + " --out " + shell_quote(out("big.csv").string()) +
      " --per-file " + shell_quote(big.string()) + " 2>" + shell_quote(err.string()));
  EXPECT_EQ(limited.exit_code, 1);
  EXPECT_NE(testing::read_file(err).find("cannot write '" + out("big.csv").string()),
            std::string::npos)
      << testing::read_file(err);
  // The failed CSV is removed, while the workbook stays.
  EXPECT_FALSE(std::filesystem::exists(out("big.csv")));
  EXPECT_TRUE(std::filesystem::exists(out("big.xlsx")));
  // No temporary file is left either: the four inputs, err and the five outputs written.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 10);
}

// Partials of a corpus split three ways merge into exactly the table of one run over the
// whole corpus, with every column and export; partials of another model are refused.
TEST(MolanCli, MergedPartialsGiveTheTableOfOneRun) {
  const corpus c(6);
  // A small last file means the manual pages the corpus is built from are not present.
  ASSERT_GT(std::filesystem::file_size(c.files[5]), 30000u) << "manpages-zh is not installed";
  const std::string table_options =
      "--per-file --per-million --stop " + shell_quote(c.stop.string());
  const auto path = [&](std::string_view name) {
    return shell_quote((c.dir.path() / name).string());
  };
  // One run over the whole folder is the reference: its output, its totals on standard error and
  // its CSV.
  const auto direct = molan_cli(
      table_options + " --out " + path("direct.csv") + " " + shell_quote(c.folder.string()),
      c.dir.path() / "direct.err");
  ASSERT_EQ(direct.exit_code, 0);
  std::string partials;
  // Three partials cover file 0, files 1 to 3 and files 4 to 5. The stop words are given when
  // counting, and the table options only at the merge.
  for (auto [first, last] : {std::pair{0, 1}, {1, 4}, {4, 6}}) {
    const std::string partial = path(fmt::format("{}.partial", first));
    const auto made = molan_cli("--partial " + partial + " --stop " + shell_quote(c.stop.string()) +
                                    c.arguments(first, last),
                                c.dir.path() / "err");
    ASSERT_EQ(made.exit_code, 0) << testing::read_file(c.dir.path() / "err");
    // Writing a partial prints no table.
    EXPECT_EQ(made.output, "");
    partials += " " + partial;
  }
  const auto merged =
      molan_cli("merge" + partials + " --per-file --per-million --out " + path("merged.csv"),
                c.dir.path() / "merged.err");
  ASSERT_EQ(merged.exit_code, 0) << testing::read_file(c.dir.path() / "merged.err");
  EXPECT_GT(merged.output.size(), 10000u);
  EXPECT_EQ(merged.output, direct.output);
  EXPECT_EQ(testing::read_file(c.dir.path() / "merged.err"),
            testing::read_file(c.dir.path() / "direct.err"));
  EXPECT_EQ(testing::read_file(c.dir.path() / "merged.csv"),
            testing::read_file(c.dir.path() / "direct.csv"));
  // Without the extra columns, in both forms.
  for (const std::string format : {"tsv", "repr"}) {
    // Without the table options a merge also equals a direct run, in both tsv and repr.
    EXPECT_EQ(molan_cli("merge" + partials + " --format " + format, c.dir.path() / "err").output,
              molan_cli("--format " + format + " --stop " + shell_quote(c.stop.string()) + " " +
                            shell_quote(c.folder.string()),
                        c.dir.path() / "err")
                  .output);
  }

  // A partial whose model checksum differs from the installed model's is refused, alone or among
  // good partials. A text file is refused at its first line as no partial at all.
  partial_counts foreign(testing::installed_model().checksum() + 1);
  foreign.add_file("x.txt", {}, 0);
  const auto foreign_file = c.dir.write("foreign.partial", partial_text(foreign));
  const struct {
    std::string arguments, error;
  } refused[] = {
      {"merge " + shell_quote(foreign_file.string()),
       "molan-cli: partial error: '" + foreign_file.string() + "' was counted with the model"},
      {"merge" + partials + " " + shell_quote(foreign_file.string()),
       "molan-cli: partial error: '" + foreign_file.string() + "' was counted with the model"},
      {"merge " + shell_quote(c.files[0].string()),
       "molan-cli: partial error: '" + c.files[0].string() + "' line 1: this is no file"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.arguments);
    EXPECT_EQ(molan_cli(r.arguments, c.dir.path() / "err").exit_code, 1);
    // The error must open standard error, with nothing printed before it.
    EXPECT_TRUE(testing::read_file(c.dir.path() / "err").starts_with(r.error))
        << testing::read_file(c.dir.path() / "err");
  }
}

TEST(MolanCli, UserDictionariesApplyInOrder) {
  scratch_dir dir;
  const auto text = dir.write("text.txt", "我用软件包管理器安装软件包");
  const auto first = dir.write("first.txt", "软件包管理器 nz\nTCP/IP\n");
  const auto second = dir.write("second.txt", "软件包管理器 vn\n");
  const auto err = dir.path() / "err";
  const auto cut = [&](const std::string& dictionaries) {
    return molan_cli("--tokens " + dictionaries + " " + shell_quote(text.string()), err);
  };
  // Without dictionaries the compound is cut in two.
  EXPECT_EQ(cut("").output, "我\tr\n用\tp\n软件包\tl\n管理器\tn\n安装\tv\n软件包\tl\n");
  const std::string both =
      "--user-dict " + shell_quote(first.string()) + " --user-dict " + shell_quote(second.string());
  const auto cut_both = cut(both);
  ASSERT_EQ(cut_both.exit_code, 0);
  // Both dictionaries hold 软件包管理器, and the later tag vn wins over nz. The last 软件包 stays l because
  // nothing follows it, which leaves 5 tokens.
  EXPECT_EQ(cut_both.output, "我\tr\n用\tp\n软件包管理器\tvn\n安装\tv\n软件包\tl\n");
  // A dictionary line that can never match is reported, and the run goes on.
  EXPECT_EQ(testing::read_file(err),
            fmt::format("user dictionary '{0}' line 2: 'TCP/IP' can never be cut out of a text: "
                        "'/' (U+002F) is no character of a word: words are made of ideographs "
                        "U+4E00 to U+9FD5, ASCII letters and digits and + # & . _\n"
                        "user dictionary: 2 entries\t{0}\n"
                        "user dictionary: 1 entries\t{1}\n"
                        "tokens: 5\n",
                        first.string(), second.string()));
  // A dictionary that cannot be read stops the run before anything is counted.
  const auto bad = dir.write("bad.txt", "词\xff\n");
  const auto failed =
      molan_cli("--user-dict " + shell_quote(bad.string()) + " " + shell_quote(text.string()), err);
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.output, "");
  // 词 takes three bytes in UTF-8, so the bad byte sits at offset 3.
  EXPECT_NE(testing::read_file(err).find("not valid UTF-8: line 1, byte offset 3"),
            std::string::npos);
}

// --user-dict reaches the concordance, both sides of compare (named before or after the
// subcommand), and partial counts, which then merge only with the same dictionaries.
TEST(MolanCli, UserDictionariesReachEveryCommand) {
  scratch_dir dir;
  const auto text =
      shell_quote(dir.write("text.txt", "我用软件包管理器安装软件包。软件包管理器很好。").string());
  const auto reference = shell_quote(dir.write("reference.txt", "我安装软件包管理器。").string());
  const auto dictionary =
      "--user-dict " + shell_quote(dir.write("terms.txt", "软件包管理器 nz\n").string());
  const auto partial = shell_quote((dir.path() / "text.partial").string());
  const auto err = dir.path() / "err";
  // The partial is counted with the dictionary, so merging it or comparing against it needs the
  // same dictionary.
  ASSERT_EQ(molan_cli(dictionary + " --partial " + partial + " " + text, err).exit_code, 0);
  const std::string compare = "compare --reference " + reference + " -- " + text;
  // Without the dictionary, the concordance finds no 软件包管理器/nz. compare shows the count in the
  // text (2) and in the reference (1); with the text's own partial as the reference, both counts
  // are 2.
  const struct {
    std::string arguments;
    int exit_code;
    std::string row;  // a line of the output; none: no output
  } cases[] = {
      {dictionary + " --kwic 软件包管理器/nz " + text, 0,
       "/text.txt\t1\t2\t我用\t软件包管理器\t安装软件包。软件包管理器很好。\n"},
      {"--kwic 软件包管理器/nz " + text, 0, ""},
      {"compare " + dictionary + " --reference " + reference + " -- " + text, 0,
       "\n软件包管理器\tnz\t2\t1\t"},
      {dictionary + " " + compare, 0, "\n软件包管理器\tnz\t2\t1\t"},
      {"merge " + partial + " " + dictionary, 0, "\n软件包管理器\tnz\t2\t"},
      {"merge " + partial, 1, ""},
      {"compare --reference " + partial + " -- " + text, 1, ""},
      {"compare " + dictionary + " --reference " + partial + " -- " + text, 0,
       "\n软件包管理器\tnz\t2\t2\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto result = molan_cli(c.arguments, err);
    EXPECT_EQ(result.exit_code, c.exit_code) << testing::read_file(err);
    if (c.row.empty()) {
      EXPECT_EQ(result.output, "");
    } else {
      // A leading line feed lets a row that starts the output match as well.
      EXPECT_NE(("\n" + result.output).find(c.row), std::string::npos) << result.output;
    }
  }

  // A merge refused for other user dictionaries says how they differ.
  const auto plain = shell_quote((dir.path() / "plain.partial").string());
  ASSERT_EQ(molan_cli("--partial " + plain + " " + text, err).exit_code, 0);
  // Each refusal states the mismatch: the partial used dictionaries and this run none, the
  // reverse, or the partials differ among themselves.
  const struct {
    std::string arguments, reason;
  } refused[] = {
      {"merge " + partial, "they were counted with user dictionaries or another model file"},
      {"merge " + plain + " " + dictionary,
       "they were counted without user dictionaries, and this program cuts with '"},
      {"merge " + partial + " " + plain, "one with and one without"},
      {"compare --reference " + partial + " -- " + text,
       "they were counted with user dictionaries or another model file"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.arguments);
    EXPECT_EQ(molan_cli(r.arguments, err).exit_code, 1);
    EXPECT_NE(testing::read_file(err).find(r.reason), std::string::npos) << testing::read_file(err);
  }
}

}  // namespace
}  // namespace molan
