// User dictionaries against the reference segmenter with the same dictionaries loaded: the
// rules of their entries as a table of small cases, a real text with a dictionary of a few
// hundred field words, and the faults of their files.
#include "segmenter/user_dictionary.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "files/text_file.h"
#include "segmenter/model.h"
#include "segmenter/segmenter.h"
#include "test_support.h"

namespace molan {
namespace {

using testing::escape_like_readers;
using testing::scratch_dir;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Expects equal lists; on a difference, shows the first one with its context.
void expect_same_lines(const std::vector<std::string>& ours,
                       const std::vector<std::string>& reference) {
  std::size_t i = 0;
  while (i < ours.size() && i < reference.size() && ours[i] == reference[i]) ++i;
  if (i == ours.size() && i == reference.size()) return;
  std::string context;
  for (std::size_t k = i < 8 ? 0 : i - 8; k < i + 8; ++k) {
    context += fmt::format("{} ours: {:<24} reference: {}\n", k == i ? ">>" : "  ",
                           k < ours.size() ? ours[k] : "(end)",
                           k < reference.size() ? reference[k] : "(end)");
  }
  ADD_FAILURE() << "the lists differ first at line " << i << ":\n" << context;
}

// A text cut with user dictionaries, each given by its bytes.
struct user_dict_case {
  std::vector<std::string> dictionaries;
  std::string text;
};

// What the reference made of a case (see reference_user_dict.py).
struct reference_result {
  std::vector<std::string> tokens, words;
  std::string total;
};

// Writes the cases into folders below dir and runs the reference over all of them at once.
std::vector<reference_result> run_reference(const scratch_dir& dir,
                                            const std::vector<user_dict_case>& cases) {
  std::string command = "/usr/bin/python3 " MOLAN_TEST_SOURCE_DIR "/reference_user_dict.py";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string folder = "case" + std::to_string(i);
    std::filesystem::create_directory(dir.path() / folder);
    dir.write(folder + "/text.txt", cases[i].text);
    for (std::size_t d = 0; d < cases[i].dictionaries.size(); ++d) {
      dir.write(fmt::format("{}/user{}.txt", folder, d + 1), cases[i].dictionaries[d]);
    }
    command += " " + testing::shell_quote((dir.path() / folder).string());
  }
  EXPECT_EQ(testing::run_command(command).exit_code, 0) << "the reference segmenter failed";
  std::vector<reference_result> results;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto folder = dir.path() / ("case" + std::to_string(i));
    results.push_back({lines_of(testing::read_file(folder / "tokens.ref")),
                       lines_of(testing::read_file(folder / "words.ref")),
                       testing::read_file(folder / "total.ref")});
  }
  return results;
}

// The same as the reference writes, from our model loaded with the case's dictionaries.
reference_result our_result(const scratch_dir& dir, std::size_t index, std::size_t dictionaries) {
  const auto folder = dir.path() / ("case" + std::to_string(index));
  std::vector<std::filesystem::path> paths;
  for (std::size_t d = 0; d < dictionaries; ++d) {
    paths.push_back(folder / fmt::format("user{}.txt", d + 1));
  }
  const model m = model::load(model::default_path(), paths);
  reference_result ours;
  const std::string text = read_text_file(folder / "text.txt", "utf-8");
  segmenter(m).cut(text, [&](const token& t) {
    ours.tokens.push_back(escape_like_readers(t.word) + "\t" +
                          escape_like_readers(m.tag_name(t.tag)));
  });
  for (const auto& path : paths) {
    for (const user_dict_entry& entry : read_user_dictionary(path)) {
      const std::uint32_t id = m.find_word(entry.word);
      ours.words.push_back(
          fmt::format("{}\t{}\t{}", escape_like_readers(entry.word),
                      id == double_array::no_word ? "None" : std::to_string(m.frequency(id)),
                      escape_like_readers(m.tag_name(m.tag_of(entry.word)))));
    }
  }
  ours.total = std::to_string(m.total()) + "\n";
  return ours;
}

void expect_as_reference(const std::vector<user_dict_case>& cases) {
  scratch_dir dir;
  const auto reference = run_reference(dir, cases);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(fmt::format("case {}: {}", i, cases[i].text.substr(0, 200)));
    const reference_result ours = our_result(dir, i, cases[i].dictionaries.size());
    expect_same_lines(ours.tokens, reference[i].tokens);
    expect_same_lines(ours.words, reference[i].words);
    EXPECT_EQ(ours.total, reference[i].total);
  }
}

TEST(UserDictionary, RulesOfTheEntriesAsTheReference) {
  const std::string tools = "我用软件包管理器安装软件包，管理器坏了";
  expect_as_reference({
      // A new word without frequency gets the frequency that lets it be cut out, and x.
      {{"软件包管理器\n"}, tools},
      // Frequency and tag as given; a tag the model does not know.
      {{"软件包管理器 5 nz\n"}, tools},
      {{"软件包管理器 xyz\n管理 3 abc\n"}, tools},
      // A word of the dictionary: a new tag, the frequency suggested from the old one.
      {{"北京 nz\n"}, "我爱北京天安门，北京大学"},
      // Frequency 0: no longer cut out whole, the tag kept or replaced.
      {{"北京 0\n"}, "我爱北京天安门"},
      {{"北京 0 ns\n京 0 nr\n"}, "北京欢迎你，京"},
      {{"软件包管理 0 nz\n"}, "软件包管理"},
      // The suggested frequency depends on the entries before it.
      {{"云计算平台\n云计算 100000\n"}, "云计算平台和云计算"},
      {{"云计算 100000\n云计算平台\n"}, "云计算平台和云计算"},
      // The total grows by every entry's frequency, even for a word already there.
      {{"的 100000000\n"}, "我的朋友是北京大学的学生"},
      {{"管理器 99999999999\n"}, tools},
      // Prefixes of a word become keys with frequency 0, which a later entry sees.
      {{"鿐鿑 3\n鿐\n"}, "鿐鿑鿐"},
      // Characters the dictionary lacks beside ones it holds, in the ideographs' range and
      // beyond it.
      {{"的鿐 5\n鿐鿐 30 n\n𠀀字 9\n"}, "他说鿐鿐的鿐很好，𠀀字"},
      // An entry without tag keeps the tag an earlier one gave.
      {{"北京 nr\n北京 100\n"}, "北京"},
      {{"新词\n新词 ad\n"}, "新词"},
      // Several dictionaries apply in order.
      {{"云计算 n\n", "云计算 5 vn\n"}, "云计算"},
      {{"新词 5 nz\n", "", "新词 ad\n"}, "新词"},
      // Characters the route leaves single that together are a word stay single.
      {{"的的 1\n"}, "的的确确的的"},
      // Latin words, digits and the characters of runs.
      {{"Debian 50 nz\nC++11\n3.14 5 m\nCOVID-19\n50%\n"},
       "Debian软件包用C++11和3.14，COVID-19占50%"},
      // Lines as the pattern splits them: the shortest word leaving a frequency and a
      // lower-case tag; ASCII white space stripped; CR LF; blank lines.
      {{"新词 3 N\n  北京大学生 12 n  \r\nword 12 34\nabc 1 2 x\n中文\tx 5\n0 5\nx  5\n\n   \n"
        "甲\r乙 nz\n"},
       "新词 3 N word 12 北京大学生活 abc 1 2 x 0 5"},
      // Byte-order marks at the start of lines; words with spaces.
      {{"\xEF\xBB\xBF北京人 10 ns\r\n\xEF\xBB\xBF\xEF\xBB\xBF天安门广场 v\r\n\xEF\xBB\xBF 人民\n"
        "中 文 3\n好 词\n"},
       "北京人在天安门广场，人民 中 文"},
  });
}

// About 600 kB of manual pages, cut with a dictionary of 320 words of their field: terms
// that the general dictionary cuts in two, a quarter each with no frequency or tag, a tag,
// both, or a frequency.
TEST(UserDictionary, ManualPagesWithFieldWordsAsTheReference) {
  const std::string pages = testing::chinese_manual_pages("man1", 600000);
  ASSERT_GT(pages.size(), 500000u) << "manpages-zh is not installed";
  expect_as_reference(
      {{{testing::read_file(MOLAN_TEST_SOURCE_DIR "/data/manual_terms.txt")}, pages}});
}

// Loading fails with a user_dict_error whose message holds each of parts.
void expect_load_error(const std::vector<std::filesystem::path>& paths,
                       const std::vector<std::string>& parts) {
  try {
    model::load(model::default_path(), paths);
    ADD_FAILURE() << "loaded";
  } catch (const user_dict_error& e) {
    for (const std::string& part : parts) {
      EXPECT_NE(std::string_view(e.what()).find(part), std::string_view::npos) << e.what();
    }
  }
}

TEST(UserDictionary, FaultyFilesAreErrors) {
  scratch_dir dir;
  const auto good = dir.write("good.txt", "软件包管理器 nz\n");
  const auto missing = dir.path() / "missing.txt";
  expect_load_error({good, missing}, {missing.string(), "No such file"});
  expect_load_error({dir.path()}, {dir.path().string(), "not a regular file"});
  // "北京 nz\n" takes 10 bytes, "中文" 6 more: the bad byte is at offset 16 of line 2.
  const auto bad = dir.write("bad.txt", "北京 nz\n中文\xff\xfe词\n");
  expect_load_error({good, bad}, {bad.string(), "not valid UTF-8", "line 2", "byte offset 16"});
  const auto surrogate = dir.write("surrogate.txt", "\n\n  词\xed\xa0\x80\n");
  expect_load_error({surrogate}, {"line 3", "byte offset 7"});
  const auto huge = dir.write("huge.txt", "词 1\n词 99999999999999999999999\n");
  expect_load_error({huge}, {huge.string(), "frequency too large", "line 2"});
}

TEST(UserDictionary, SummariesCountEntriesAndWarnOfWordsThatNeverMatch) {
  scratch_dir dir;
  const auto first = dir.write("first.txt", "\xEF\xBB\xBF新词 3 N\n\n软件包管理器 nz\r\nTCP/IP\n");
  const auto second = dir.write("second.txt", "中 文\n云计算\n");
  const model m = model::load(model::default_path(), std::vector{first, second});
  ASSERT_EQ(m.user_dicts().size(), 2u);
  EXPECT_EQ(m.user_dicts()[0].file, first);
  EXPECT_EQ(m.user_dicts()[0].entries, 3u);
  EXPECT_EQ(m.user_dicts()[1].entries, 2u);
  const auto& warnings = m.user_dicts()[0].warnings;
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find(first.string() + "' line 1: '新词 3 N'"), std::string::npos)
      << warnings[0];
  EXPECT_NE(warnings[0].find("lower-case"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("line 4: 'TCP/IP'"), std::string::npos) << warnings[1];
  EXPECT_NE(warnings[1].find("'/'"), std::string::npos) << warnings[1];
  ASSERT_EQ(m.user_dicts()[1].warnings.size(), 1u);
  EXPECT_NE(m.user_dicts()[1].warnings[0].find("line 1: '中 文'"), std::string::npos);
  EXPECT_TRUE(model::load(model::default_path()).user_dicts().empty());
}

}  // namespace
}  // namespace molan
