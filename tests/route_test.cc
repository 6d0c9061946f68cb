// The dictionary route against an exhaustive search over every way to cut short strings.
#include "segmenter/route.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <random>
#include <vector>

#include "installed_model.h"
#include "segmenter/model_builder.h"
#include "test_support.h"

namespace molan {
namespace {

struct best_cut {
  double score;
  std::vector<std::size_t> ends;  // where each word ends, in characters
};

// Every cut of chars [from, n) into words the dictionary may cut out, or single characters
// where no such word starts, scored from the right; the best score wins and, on equal
// scores, the cut whose words end later, first word first.
best_cut exhaustive(const model& m, const std::vector<std::string>& chars, std::size_t from) {
  if (from == chars.size()) return {0, {}};
  std::vector<std::pair<std::size_t, double>> words;  // end and score
  std::string text;
  for (std::size_t end = from + 1; end <= chars.size(); ++end) {
    text += chars[end - 1];
    const std::uint32_t id = m.find_word(text);
    if (id != double_array::no_word && m.word(id).frequency > 0) {
      words.emplace_back(end, m.word(id).log_frequency - m.log_total());
    }
  }
  if (words.empty()) words.emplace_back(from + 1, m.unknown_log_frequency());
  best_cut best{0, {}};
  for (const auto& [end, score] : words) {
    best_cut rest = exhaustive(m, chars, end);
    const double total = score + rest.score;
    rest.ends.insert(rest.ends.begin(), end);
    if (best.ends.empty() || total > best.score || (total == best.score && rest.ends > best.ends)) {
      best = {total, rest.ends};
    }
  }
  return best;
}

TEST(Route, AgreesWithExhaustiveSearch) {
  // Short strings put together from pieces of dictionary words, so that words overlap.
  const std::vector<std::string> pieces = {"中",   "华",   "人",   "民", "共",   "和",   "国",
                                           "北京", "大学", "生活", "动", "研究", "生命", "起源",
                                           "结婚", "的",   "和尚", "未", "长江", "大桥", "市长",
                                           "南京", "a",    "1",    "."};
  std::mt19937 random(2024);
  route_finder routes(testing::installed_model());
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 7);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    std::vector<std::string> chars;
    std::vector<std::uint32_t> starts;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(text.size());) {
      starts.push_back(static_cast<std::uint32_t>(i));
      const std::int32_t start = i;
      U8_FWD_1(text.data(), i, static_cast<std::int32_t>(text.size()));
      chars.push_back(text.substr(start, i - start));
    }
    starts.push_back(static_cast<std::uint32_t>(text.size()));
    SCOPED_TRACE(text);

    const auto steps = routes.find(text, starts);
    std::vector<std::size_t> ends;
    for (std::size_t x = 0; x < chars.size(); x = steps[x].end) ends.push_back(steps[x].end);
    EXPECT_EQ(ends, exhaustive(testing::installed_model(), chars, 0).ends);
  }
}

// Cuts text (ASCII letters only) with m and returns where each word ends.
std::vector<std::uint32_t> route_ends(const model& m, std::string_view text) {
  std::vector<std::uint32_t> starts(text.size() + 1);
  for (std::size_t i = 0; i <= text.size(); ++i) starts[i] = static_cast<std::uint32_t>(i);
  route_finder routes(m);
  const auto steps = routes.find(text, starts);
  std::vector<std::uint32_t> ends;
  for (std::size_t x = 0; x < text.size(); x = steps[x].end) ends.push_back(steps[x].end);
  return ends;
}

TEST(Route, EqualScoresGoToTheLongerFirstWord) {
  // a|bc and ab|c add up the same two scores in another order: an exact tie.
  const model m = model::from_bytes(
      build_model("a 5 x\nb 1 x\nc 5 x\nab 7 x\nbc 7 x\n", testing::small_hmm_tables()));
  EXPECT_EQ(route_ends(m, "abc"), (std::vector<std::uint32_t>{2, 3}));
  // A character that starts no word scores as a word of frequency 1.
  const model unknown =
      model::from_bytes(build_model("xy 1 x\nz 1000 x\n", testing::small_hmm_tables()));
  EXPECT_EQ(route_ends(unknown, "qxyz"), (std::vector<std::uint32_t>{1, 3, 4}));
}

// With user dictionaries the route walks the trie with the user's words: a user's word
// whose first two characters begin no word of the model is found, also when its second
// character is one the model's alphabet lacks (spelled from the escape unit), and when its
// first is an ideograph that the model's words never have it after. Such a word ends at a leaf
// that holds its entry: find_word finds it there, and no longer word through it.
TEST(Route, FindsUserWordsWhoseFirstPairsBeginNoModelWord) {
  const testing::scratch_dir dir;
  const auto model_path =
      dir.write("small.model",
                build_model("a 5 x\nb 5 x\nab 7 x\n\u4E01a 7 x\n", testing::small_hmm_tables()));
  struct user_word_case {
    std::string entry;  // of the user dictionary
    std::string text;
    std::vector<std::uint32_t> ends;  // in characters
  };
  const std::vector<user_word_case> cases = {
      {"ba 1000", "ba", {2}},
      {"a\u4E10 1000", "a\u4E10", {2}},  // the ideograph is no character of the model's words
      {"\u4E01b 1000", "\u4E01b", {2}},  // the model's words have only a after the ideograph
      {"\u4E01\u4E10 1000", "\u4E01\u4E10", {2}},
  };
  for (const user_word_case& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::vector<std::filesystem::path> user_dicts = {dir.write("user.txt", c.entry + "\n")};
    const model m = model::load(model_path, user_dicts);
    std::vector<std::uint32_t> starts;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(c.text.size());) {
      starts.push_back(static_cast<std::uint32_t>(i));
      U8_FWD_1(c.text.data(), i, static_cast<std::int32_t>(c.text.size()));
    }
    starts.push_back(static_cast<std::uint32_t>(c.text.size()));
    route_finder routes(m);
    const auto steps = routes.find(c.text, starts);
    std::vector<std::uint32_t> ends;
    for (std::size_t x = 0; x + 1 < starts.size(); x = steps[x].end) ends.push_back(steps[x].end);
    EXPECT_EQ(ends, c.ends);
    EXPECT_EQ(m.find_word(c.text), m.word_count());
    EXPECT_EQ(m.find_word(c.text + "a"), double_array::no_word);
    EXPECT_EQ(m.find_word(c.text + "\u4E10"), double_array::no_word);
  }
}

}  // namespace
}  // namespace molan
