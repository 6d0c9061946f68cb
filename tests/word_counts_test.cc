/*
 * Tests how tokens tagged with a part of speech become counted entries keyed by the pair of word
 * and tag. count_words produces them in order of first occurrence, optionally dropping stop words
 * that match on both word and tag. A word_counts can also be built up step by step with add_new,
 * add, merge and remove. Its entries and kept total must still match a plain count. The last test
 * checks that randomly against count_words.
 */
#include "analysis/word_counts.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace molan {
namespace {

struct expected_entry {
  std::string_view word;
  std::string_view cixing;
  std::int64_t count;
};

// Compares entry by entry, so order matters as well as counts; kept_total must equal the sum of
// the expected counts, e.g. 3 + 2 + 1 = 6 for a, b, c.
void expect_entries(const word_counts& counts, const std::vector<expected_entry>& expected) {
  ASSERT_EQ(counts.size(), expected.size());
  std::int64_t total = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(counts.entries()[i].word.word, expected[i].word);
    EXPECT_EQ(counts.entries()[i].word.cixing, expected[i].cixing);
    EXPECT_EQ(counts.entries()[i].count, expected[i].count);
    total += expected[i].count;
  }
  EXPECT_EQ(counts.kept_total(), total);
}

const tagged_word a{"a", "n"}, b{"b", "n"}, c{"c", "n"};

TEST(CountWords, EntriesFollowFirstOccurrence) {
  // a first appears at 0, b at 1 and c at 3, so the entries come out a, b, c whatever their
  // counts.
  const std::vector<tagged_word> words = {a, b, a, c, b, a};
  expect_entries(count_words(words), {{"a", "n", 3}, {"b", "n", 2}, {"c", "n", 1}});
}

TEST(CountWords, SameWordUnderTwoTagsIsTwoEntries) {
  const std::vector<tagged_word> words = {{"的", "uj"}, {"的", "u"}, {"的", "uj"}};
  expect_entries(count_words(words), {{"的", "uj", 2}, {"的", "u", 1}});
}

TEST(CountWords, StopWordDropsOnlyTheSameTag) {
  const std::vector<tagged_word> words = {
      {"的", "uj"}, {"好", "a"}, {"的", "u"}, {"的", "uj"}, {"\n", "x"}};
  const std::vector<tagged_word> stop = {{"的", "uj"}, {"\n", "x"}};
  // 好 occurs before the first 的 tagged u, so it comes first; the two 的/uj tokens and the line feed
  // are all dropped.
  expect_entries(count_words(words, stop), {{"好", "a", 1}, {"的", "u", 1}});
}

TEST(CountWords, EmptyInputs) {
  expect_entries(count_words({}), {});
  expect_entries(count_words({}, std::vector<tagged_word>{a}), {});
  const std::vector<tagged_word> words = {a, b, a};
  expect_entries(count_words(words, {}), {{"a", "n", 2}, {"b", "n", 1}});
  // A list used as its own stop list removes every token, leaving no entries and a kept total of
  // 0.
  expect_entries(count_words(words, words), {});
}

// Words added as new, without a look-up, are found by every later look-up, also after stop
// words are removed.
TEST(WordCounts, WordsAddedAsNewAreFoundLater) {
  word_counts counts;
  counts.add_new(a, 2);
  counts.add_new(b, 1);
  counts.add(a);
  // b sits at index 1, right after a, because add_new appends in call order.
  EXPECT_EQ(counts.entry_of(b, [](std::string_view word) { return word; }), 1u);
  counts.add_new(c, 4);
  // The merge adds 1 to c, making 4 + 1 = 5, and 1 to a, making 2 + 1 + 1 = 4.
  counts.merge(count_words(std::vector<tagged_word>{c, a}));
  expect_entries(counts, {{"a", "n", 4}, {"b", "n", 1}, {"c", "n", 5}});
  // Removing b moves c to index 1, so the later add calls must still find c and a; d goes to the
  // end.
  counts.remove(stop_set{b});
  counts.add(c);
  counts.add_new({"d", "n"}, 1);
  counts.add(a);
  expect_entries(counts, {{"a", "n", 5}, {"c", "n", 6}, {"d", "n", 1}});
}

// Removing stop words after counting, and merging counts of consecutive pieces, give
// exactly what one plain pass over all tokens gives.
TEST(WordCounts, RemoveAndMergeAgreeWithThePlainCount) {
  const std::vector<std::string> vocabulary = {"一", "二", "三", "四", "五", "六", "七"};
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    std::vector<tagged_word> words, stop;
    for (int i = 0; i < 200; ++i) {
      // Two tags per word make the same word appear as separate entries, so tags are exercised as
      // part of the key.
      words.push_back({vocabulary[random() % vocabulary.size()], random() % 2 ? "m" : "n"});
    }
    for (int i = 0; i < 3; ++i) {
      stop.push_back({vocabulary[random() % vocabulary.size()], random() % 2 ? "m" : "n"});
    }
    const word_counts plain = count_words(words, stop);

    word_counts merged;
    // cut can be 0, so the first piece may be empty.
    const std::size_t cut = random() % words.size();
    merged.merge(count_words(std::span(words).first(cut)));
    merged.merge(count_words(std::span(words).subspan(cut)));
    // Stop words are removed only after both pieces are merged, yet the result must equal counting
    // with the stop list from the start.
    merged.remove(stop_set(stop.begin(), stop.end()));

    ASSERT_EQ(merged.size(), plain.size());
    EXPECT_EQ(merged.kept_total(), plain.kept_total());
    for (std::size_t i = 0; i < plain.size(); ++i) {
      EXPECT_EQ(merged.entries()[i].word, plain.entries()[i].word);
      EXPECT_EQ(merged.entries()[i].count, plain.entries()[i].count);
    }
  }
}

}  // namespace
}  // namespace molan
