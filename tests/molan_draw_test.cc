// molan-draw run as molan-cli will run it: a real table in, PNG and SVG files out, and
// clear errors that leave existing files alone.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace molan {
namespace {

using testing::scratch_dir;
using testing::shell_quote;

// Returns the shell-quoted absolute path of a program in the same folder as the running test
// binary, which it finds through the /proc/self/exe link, so the test runs the executables built
// with it and not ones found on PATH.
std::string program(std::string_view name) {
  return shell_quote(
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string());
}

// Runs molan-draw with arguments; standard error goes to the file err.
testing::command_result molan_draw(const std::string& arguments, const std::filesystem::path& err) {
  // The stderr redirection goes after all the arguments, so an argument string that holds its own
  // redirection, such as "< table.tsv", still works and both redirections apply.
  return testing::run_command(program("molan-draw") + " " + arguments + " 2>" +
                              shell_quote(err.string()));
}

// The width and height a PNG file's header gives.
std::pair<int, int> png_size(const std::string& png) {
  // A PNG starts with the fixed 8-byte signature, and its first chunk must be IHDR, whose type
  // sits at byte 12 after the 4-byte chunk length.
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // Reads a 4-byte big-endian number: bytes 00 00 03 84 give ((0·256+0)·256+3)·256+0x84 = 900.
  const auto number = [&](std::size_t at) {
    int n = 0;
    for (std::size_t i = at; i < at + 4; ++i) n = n * 256 + static_cast<unsigned char>(png[i]);
    return n;
  };
  // IHDR holds the width at bytes 16 to 19 and the height at bytes 20 to 23.
  return {number(16), number(20)};
}

// The table comes from molan-cli run on manual page text, so molan-draw is tested on real words,
// tags and shares and not on a made-up table.
TEST(MolanDraw, DrawsTheTableOfARealText) {
  scratch_dir dir;
  const auto text = dir.write("text.txt", testing::chinese_manual_pages("man1", 60000));
  const auto table = dir.path() / "table.tsv";
  // molan-cli's stderr is thrown away; only its exit code and the table it writes matter here.
  ASSERT_EQ(testing::run_command(program("molan-cli") + " " + shell_quote(text.string()) + " > " +
                                 shell_quote(table.string()) + " 2>/dev/null")
                .exit_code,
            0);
  const auto err = dir.path() / "err";
  const auto cloud = dir.path() / "cloud.png";
  const auto chart = dir.path() / "chart.svg";
  const auto result = molan_draw(
      fmt::format("{} --cloud {} --chart {} --size 900x600 --vertical 0.2 --exclude-tags eng",
                  shell_quote(table.string()), shell_quote(cloud.string()),
                  shell_quote(chart.string())),
      err);
  EXPECT_EQ(result.exit_code, 0) << testing::read_file(err);
  // --size 900x600 gives a PNG of 1800×1200, because PNG files are drawn at twice the given size.
  EXPECT_EQ(png_size(testing::read_file(cloud)), std::make_pair(1800, 1200));
  const std::string svg = testing::read_file(chart);
  EXPECT_NE(svg.find(">前 30 个词语的数量</text>"), std::string::npos);
  EXPECT_NE(svg.find("font-family=\"WenQuanYi Micro Hei\""), std::string::npos);
  // Chart labels read "word (tag)", so no "(eng)" in the SVG means --exclude-tags removed every
  // row tagged eng.
  EXPECT_EQ(svg.find("(eng)"), std::string::npos) << "a left-out tag is drawn";
  // Punctuation rows are dropped without any option; each mark is the start of a text element
  // (">") followed by a punctuation word and, for some, its tag.
  for (const char* mark : {">- (x)", ">, (x)", ">。", ">，", ">\\\\ (x)"}) {
    EXPECT_EQ(svg.find(mark), std::string::npos) << "punctuation is drawn: " << mark;
  }

  // The table from standard input, the chart's shares.
  const auto shares = dir.path() / "shares.svg";
  // With no table path, molan-draw reads the table from standard input; --shares and --chart-top 5
  // both change the chart title.
  EXPECT_EQ(molan_draw(fmt::format("--chart {} --shares --chart-top 5 < {}",
                                   shell_quote(shares.string()), shell_quote(table.string())),
                       err)
                .exit_code,
            0)
      << testing::read_file(err);
  EXPECT_NE(testing::read_file(shares).find(">前 5 个词语的词频占比</text>"), std::string::npos);
}

// Exit code 2 marks errors in the arguments, found before any file is read; exit code 1 marks
// errors found while reading the table or drawing. In every case old.png has to keep its content.
TEST(MolanDraw, ErrorsLeaveExistingFilesAlone) {
  scratch_dir dir;
  // The table starts with the header line molan-cli can write, which the reader skips.
  const auto table = dir.write("table.tsv", "词语\t词性\t数量\t词频占比\n北京\tns\t2\t50%\n");
  const auto bad = dir.write("bad.tsv", "北京\tns\t2\n天安门\tns\tmany\n");
  const auto old = dir.write("old.png", "old picture");
  const std::string t = shell_quote(table.string());
  const std::string o = shell_quote(old.string());
  const auto err = dir.path() / "err";
  const struct {
    std::string arguments;
    int exit_code;
    std::string message;
  } cases[] = {
      {t, 2, "nothing to draw: give --cloud FILE, --chart FILE or both"},
      {t + " --cloud " + o + " --top 5", 2, "--top: Value 5 not in range 10 to 2000"},
      {shell_quote(bad.string()) + " --cloud " + o, 1,
       "molan-draw: table error: line 2: the count 'many' is not a whole number of at least 0\n"},
      {"missing.tsv --cloud " + o, 1, "molan-draw: read error: cannot open 'missing.tsv'\n"},
      {t + " --cloud " + o + " --palette rainbow", 1,
       "molan-draw: picture error: no palette 'rainbow' (there are ink, autumn, ocean, forest, "
       "vivid)\n"},
      {t + " --cloud " + o + " --size 1200", 1,
       "molan-draw: picture error: the size '1200' is not WxH\n"},
      {t + " --chart " + shell_quote((dir.path() / "chart.gif").string()), 1,
       fmt::format("molan-draw: picture error: '{}' ends neither in .png nor in .svg\n",
                   (dir.path() / "chart.gif").string())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(molan_draw(c.arguments, err).exit_code, c.exit_code);
    EXPECT_NE(testing::read_file(err).find(c.message), std::string::npos)
        << testing::read_file(err);
    // Checked after every case, so no failing run may overwrite or truncate an existing picture.
    EXPECT_EQ(testing::read_file(old), "old picture");
  }
  // A refused file name leaves no file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "chart.gif"));
}

}  // namespace
}  // namespace molan
