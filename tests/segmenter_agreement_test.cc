// The segmenter against the reference segmenter, token for token, on real Chinese text
// and on a table of crafted cases.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "cli/tsv.h"
#include "files/text_file.h"
#include "installed_model.h"
#include "segmenter/model.h"
#include "segmenter/segmenter.h"
#include "test_support.h"

namespace molan {
namespace {

using testing::scratch_dir;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> our_tokens(const model& m, const std::string& text) {
  std::vector<std::string> lines;
  segmenter cutter(m);
  cutter.cut(text, [&](const token& t) {
    std::string line;
    append_tsv_row(line, {t.word, m.tag_name(t.tag)});
    line.pop_back();
    lines.push_back(std::move(line));
  });
  return lines;
}

// Expects equal token lists; on a difference, shows the first one with its context.
void expect_same_tokens(const std::vector<std::string>& ours,
                        const std::vector<std::string>& reference) {
  std::size_t i = 0;
  while (i < ours.size() && i < reference.size() && ours[i] == reference[i]) ++i;
  if (i == ours.size() && i == reference.size()) return;
  std::string context;
  const std::size_t from = i < 8 ? 0 : i - 8;
  for (std::size_t k = from; k < i + 8; ++k) {
    context += fmt::format("{} ours: {:<24} reference: {}\n", k == i ? ">>" : "  ",
                           k < ours.size() ? ours[k] : "(end)",
                           k < reference.size() ? reference[k] : "(end)");
  }
  ADD_FAILURE() << "the tokens differ first at token " << i << ":\n" << context;
}

// Runs the reference over the files at once (one start-up) and returns its tokens of each.
std::vector<std::vector<std::string>> reference_tokens(
    const std::vector<std::filesystem::path>& files) {
  std::string command = "/usr/bin/python3 " MOLAN_TEST_SOURCE_DIR "/reference_tokens.py";
  for (const auto& file : files) command += fmt::format(" {}", testing::shell_quote(file.string()));
  const auto result = testing::run_command(command);
  EXPECT_EQ(result.exit_code, 0) << "the reference segmenter failed";
  std::vector<std::vector<std::string>> tokens;
  for (const auto& file : files)
    tokens.push_back(lines_of(testing::read_file(file.string() + ".ref")));
  return tokens;
}

// Expects our tokens of each case, written to a file and read back, to be the reference's.
void expect_agreement(const std::vector<std::string>& cases) {
  scratch_dir dir;
  std::vector<std::filesystem::path> files;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    files.push_back(dir.write("case" + std::to_string(i) + ".txt", cases[i]));
  }
  const auto reference = reference_tokens(files);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].substr(0, 120));
    expect_same_tokens(our_tokens(testing::installed_model(), read_text_file(files[i], "utf-8")),
                       reference[i]);
  }
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(SegmenterAgreement, CraftedCases) {
  const std::vector<std::string> cases = {
      "",
      "我爱北京天安门。",
      "\ufeff中文开头有字节顺序标记",
      "全角空格\u3000不换行空格\u00a0行分隔\u2028段分隔\u2029下一行\u0085文件分隔\x1c",
      "𠮷野家的𠮷字和😀表情，还有\U000E0001标签",
      "C++和C#以及.NET框架3.5版本，AT&T公司_内部__测试",
      "1.2.3.4..5abc12.5def 3.14159 ３．１４ 2024年12月15日",
      "ABC中文DEF123很好abc1.2中.文中_文中1文1中",
      "\r\n\r\r\n\n\t  \t\v\f",
      "《红楼梦》第一回：甄士隐梦幻识通灵；他说：“你好！”她答：‘好’。",
      "１２３４５全角数字ＡＢＣ〇一二三",
      "鿕鿖䶵㐀龥",
      "的的的的的的的的的的的的噢噢噢噢嗯嗯啊啊",
      "工信处女干事每月经过下属科室都要亲口交代24口交换机等技术性器件的安装工作",
      "结婚的和尚未结婚的永和服装饰品有限公司在北京大学生活动中心举办",
      std::string("a\0b", 3) + "\x01\x7f中",
      "_+#&..5.",
      "行到水穷处坐看云起时晚年惟好静万事不关心自顾无长策空知返旧林",
  };
  expect_agreement(cases);
}

// Long runs that the part-of-speech HMM cuts at once: characters it knows nothing of (every
// state ties), a random mix of those with characters it has states for, and a dictionary
// character whose repeats form no word.
TEST(SegmenterAgreement, LongRunsForTheHmm) {
  const std::vector<std::string_view> mix = {"龘", "靐", "爩", "麤", "鱻", "犇",
                                             "淼", "焱", "鑫", "的", "垚", "孖"};
  std::string mixed;
  std::uint32_t seed = 15;
  for (int i = 0; i < 900; ++i) {
    seed = seed * 1103515245 + 12345;
    mixed += mix[(seed >> 16) % mix.size()];
  }
  expect_agreement(
      {repeated("龘", 400), mixed, repeated("的", 3000),
       repeated("鑫", 500) + "，" + repeated("龘淼", 300) + "。" + repeated("焱的", 700)});
}

// About 1.2 MB of Chinese manual pages, markup and all.
TEST(SegmenterAgreement, ChineseManualPages) {
  scratch_dir dir;
  const auto pages = dir.path() / "pages.txt";
  const std::string text = testing::chinese_manual_pages("man8 man5", 1200000);
  ASSERT_GT(text.size(), 1000000u) << "manpages-zh is not installed";
  std::ofstream(pages, std::ios::binary) << text;
  const auto reference = reference_tokens({pages});
  expect_same_tokens(our_tokens(testing::installed_model(), read_text_file(pages, "utf-8")),
                     reference[0]);
}

// Bytes that are no valid UTF-8, which the reference cannot be given: each invalid sequence
// (its longest start that could have been valid) is a token of its own, tagged "x", and the
// characters around it are cut as usual.
TEST(Segmenter, CutsInvalidUtf8IntoTokensOfTheirOwn) {
  struct invalid_case {
    std::string text;
    std::vector<std::string> words;
  };
  const std::vector<invalid_case> cases = {
      {"中\xE4\xB8", {"中", "\xE4\xB8"}},
      {"\xE4\xB8中", {"\xE4\xB8", "中"}},
      {"\xE4中\xE9", {"\xE4", "中", "\xE9"}},
      {"文\xE6\x96"
       "a",
       {"文", "\xE6\x96", "a"}},
      {"\xED\xA0\x80\xED\x9F\xBF", {"\xED", "\xA0", "\x80", "\xED\x9F\xBF"}},
      {"\xE0\x80\xAF\xE0\xA0\x80", {"\xE0", "\x80", "\xAF", "\xE0\xA0\x80"}},
      {"ab\xFF"
       "cd\xC0\x80"
       "12",
       {"ab", "\xFF", "cd", "\xC0", "\x80", "12"}},
      {"\xF0\x9F\x98中\xF4\x90\x80\x80", {"\xF0\x9F\x98", "中", "\xF4", "\x90", "\x80", "\x80"}},
  };
  const model& m = testing::installed_model();
  segmenter cutter(m);
  for (const invalid_case& c : cases) {
    std::vector<std::string> words;
    cutter.cut(c.text, [&](const token& t) {
      words.emplace_back(t.word);
      if (static_cast<unsigned char>(t.word[0]) >= 0x80 && t.word.size() < 3) {
        EXPECT_EQ(m.tag_name(t.tag), "x") << t.word;
      }
    });
    EXPECT_EQ(words, c.words) << c.text;
  }
}

}  // namespace
}  // namespace molan
