// molan-cli drawing pictures of its count (--cloud, --chart) with molan-draw: real text in,
// PNG and SVG files out, and errors found before the count that leave old files alone.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "test_support.h"

namespace molan {
namespace {

using testing::scratch_dir;
using testing::molan_cli;
using testing::shell_quote;

// The width and height a PNG file's header gives.
std::pair<int, int> png_size(const std::string& png) {
  // A PNG starts with an eight-byte signature followed by the IHDR chunk, whose width and height
  // are big-endian four-byte numbers at bytes 16 and 20. A shorter or different file gives {0, 0},
  // which matches no expected size.
  if (png.size() < 24 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n") return {0, 0};
  const auto number = [&](std::size_t at) {
    int n = 0;
    for (std::size_t i = at; i < at + 4; ++i) n = n * 256 + static_cast<unsigned char>(png[i]);
    return n;
  };
  return {number(16), number(20)};
}

// How often text occurs in in.
int occurrences(const std::string& in, const std::string& text) {
  int n = 0;
  // Each search starts one byte after the last match, so overlapping matches are counted too.
  for (auto at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) ++n;
  return n;
}

TEST(MolanCliPictures, DrawsTheCloudAndTheChartOfARealText) {
  scratch_dir dir;
  const auto text = dir.write("text.txt", testing::chinese_manual_pages("man1", 200000));
  const std::string t = shell_quote(text.string());
  const auto err = dir.path() / "err";
  // The table printed without pictures is the reference for the runs below.
  const auto plain = molan_cli(t, err);
  ASSERT_EQ(plain.exit_code, 0) << testing::read_file(err);

  // A PNG cloud and an SVG chart; the table is printed as without them.
  const auto cloud_png = dir.path() / "云.png";
  const auto chart_svg = dir.path() / "chart.svg";
  const auto drawn =
      molan_cli(fmt::format("{} --cloud {} --size 600x400 --vertical 0.3 "
                            "--chart {} --chart-top 12 --exclude-tags eng",
                            t, shell_quote(cloud_png.string()), shell_quote(chart_svg.string())),
                err);
  EXPECT_EQ(drawn.exit_code, 0) << testing::read_file(err);
  // Drawing only adds files: standard output equals the plain run.
  EXPECT_EQ(drawn.output, plain.output);
  // --size 600x400 gives a PNG twice as large on each side.
  EXPECT_EQ(png_size(testing::read_file(cloud_png)), std::make_pair(1200, 800));
  const std::string chart = testing::read_file(chart_svg);
  // The chart's title carries the --chart-top number, and --exclude-tags eng keeps that tag out of
  // its labels.
  EXPECT_NE(chart.find(">前 12 个词语的数量</text>"), std::string::npos);
  EXPECT_EQ(chart.find("(eng)"), std::string::npos) << "a left-out tag is drawn";
  EXPECT_EQ(chart.find(">。"), std::string::npos) << "punctuation is drawn";

  // An SVG cloud of the 20 most frequent nouns, verbs and pronouns holds each once as a
  // text in the CJK font, and no other word.
  const auto cloud_svg = dir.path() / "cloud.SVG";
  // The upper-case .SVG extension is still written as SVG.
  EXPECT_EQ(molan_cli(fmt::format("{} --cloud {} --top 20 --include-tags n,v,r --palette vivid", t,
                                  shell_quote(cloud_svg.string())),
                      err)
                .exit_code,
            0)
      << testing::read_file(err);
  const std::string cloud = testing::read_file(cloud_svg);
  // The plain table is ranked, so its first 20 rows tagged n, v or r are exactly the words the
  // cloud must hold. The header line is read and dropped first.
  std::istringstream table(plain.output);
  std::string line;
  int words = 0;
  std::getline(table, line);
  while (words < 20 && std::getline(table, line)) {
    const std::string word = line.substr(0, line.find('\t'));
    // The tag is the second field, between the first and the second tab.
    const std::string tag =
        line.substr(word.size() + 1, line.find('\t', word.size() + 1) - word.size() - 1);
    if (tag != "n" && tag != "v" && tag != "r") continue;
    EXPECT_EQ(occurrences(cloud, ">" + word + "</text>"), 1) << word;
    ++words;
  }
  EXPECT_EQ(words, 20);
  // There are exactly 20 text elements, so nothing besides those words is written as text, not
  // even a title.
  EXPECT_EQ(occurrences(cloud, "<text"), 20);
  for (auto at = cloud.find("<text"); at != std::string::npos; at = cloud.find("<text", at + 1)) {
    // The slice runs from <text to its first '>', which is the opening tag with its attributes.
    const std::string element = cloud.substr(at, cloud.find('>', at) - at);
    // Every text element names the CJK font the cloud is drawn with.
    EXPECT_NE(element.find("font-family=\"WenQuanYi Micro Hei\""), std::string::npos) << element;
  }
}

TEST(MolanCliPictures, ErrorsComeBeforeTheCountAndLeaveOldFilesAlone) {
  scratch_dir dir;
  const auto text = dir.write("text.txt", "我爱北京天安门。\n");
  const auto old = dir.write("old.png", "old picture");
  const std::string t = shell_quote(text.string());
  const std::string o = shell_quote(old.string());
  const auto gif = dir.path() / "cloud.gif";
  const auto err = dir.path() / "err";
  // Exit code 1 marks errors met while running and 2 marks errors in the arguments. Each message
  // only needs to occur somewhere in standard error.
  const struct {
    std::string arguments;
    int exit_code;
    std::string message;
  } cases[] = {
      {t + " --cloud " + shell_quote(gif.string()), 1,
       fmt::format("molan-cli: picture error: '{}' ends neither in .png nor in .svg\n",
                   gif.string())},
      {t + " --chart " + shell_quote((dir.path() / "missing" / "chart.svg").string()), 1,
       "No such file or directory\n"},
      {t + " --chart " + shell_quote(dir.path().string() + "/"), 1, "Is a directory\n"},
      {t + " --cloud " + o + " --min-font 40 --max-font 20", 1,
       "molan-cli: picture error: the smallest font size 40 is larger than the largest, 20\n"},
      {t + " --cloud " + o + " --top 5", 2, "--top: Value 5 not in range 10 to 2000"},
      {t + " --cloud " + o + " --size 1200", 2, "--size: the size '1200' is not WxH"},
      {t + " --cloud " + o + " --palette rainbow", 2, "--palette: rainbow not in"},
      {t + " --cloud " + o + " --tokens", 2, "--tokens excludes --cloud"},
      {"missing.txt --cloud " + o, 1, "missing.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto result = molan_cli(c.arguments, err);
    EXPECT_EQ(result.exit_code, c.exit_code);
    // An empty standard output means the run stopped before the table was printed.
    EXPECT_EQ(result.output, "");
    const std::string message = testing::read_file(err);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // The totals, which start with tokens:, are written after counting, so their absence shows the
    // error came first.
    EXPECT_EQ(message.find("tokens:"), std::string::npos) << "counted before the error";
    // old.png is named as the cloud in several cases, yet it keeps its content.
    EXPECT_EQ(testing::read_file(old), "old picture");
  }
  // The refused .gif cloud was never created.
  EXPECT_FALSE(std::filesystem::exists(gif));
}

}  // namespace
}  // namespace molan
