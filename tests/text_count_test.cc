// Counting a whole text on threads, and removing stop words after counting, against the
// plain count over the list of every token.
#include "analysis/text_count.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/word_store.h"
#include "files/text_file.h"
#include "installed_model.h"
#include "test_support.h"

namespace molan {
namespace {

// Some 400 KB of Chinese manual pages, and a stop-word text from other pages.
struct texts {
  std::string text, stop_text;
};
const texts& real_texts() {
  static const texts t{testing::chinese_manual_pages("man1", 400000),
                       testing::chinese_manual_pages("man8", 20000)};
  return t;
}

std::vector<tagged_word> all_tokens(std::string_view text) {
  std::vector<tagged_word> words;
  segmenter(testing::installed_model()).cut(text, [&](const token& t) {
    words.push_back(tagged(testing::installed_model(), t));
  });
  return words;
}

void expect_same_counts(const word_counts& actual, const word_counts& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  EXPECT_EQ(actual.kept_total(), expected.kept_total());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(actual.entries()[i].word, expected.entries()[i].word) << "entry " << i;
    ASSERT_EQ(actual.entries()[i].count, expected.entries()[i].count) << "entry " << i;
  }
}

TEST(CountText, AnyNumberOfThreadsGivesThePlainCount) {
  const auto& [text, stop_text] = real_texts();
  ASSERT_GT(text.size(), 300000u) << "manpages-zh is not installed";
  const word_counts plain = count_words(all_tokens(text));
  const word_counts plain_with_stop = count_words(all_tokens(text), all_tokens(stop_text));
  EXPECT_LT(plain_with_stop.kept_total(), plain.kept_total());

  const stop_set stop_words = stop_words_of(testing::installed_model(), stop_text);
  for (std::size_t piece_size : {default_piece_size, std::size_t{4096}}) {
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, pieces of " << piece_size);
      word_counts counts = count_text(testing::installed_model(), text, threads, {}, piece_size);
      expect_same_counts(counts, plain);
      counts.remove(stop_words);
      expect_same_counts(counts, plain_with_stop);
    }
  }
}

// Lines that end in every way a piece may end, cut into pieces of every size from a line
// each up, alone and among other texts: words first seen late in one piece and early in
// another must keep their order, and single characters that come with several tags must
// keep them apart.
TEST(CountText, PiecesEndingAnywhereGiveThePlainCount) {
  const std::string text =
      "北京大学生前来应聘\n"
      "\r\n"
      "中文English混排abc123\r\n"
      "3.14159 ２０２４年\n"
      "\n"
      "龘龘龘龘龘龘龘龘的的的的\n"
      "结婚的和尚未结婚的\r\n"
      "C++和C#，AT&T_内部\n"
      "\ufeff字节顺序标记与\u3000全角空格\n"
      "他说：“你好！”\n"
      "应聘北京大学生前来\n"
      "混排abc123中文English\n"
      "的的的的龘龘龘龘龘龘龘龘\n"
      "一个长于十四个字节的词：中华人民共和国\n"
      "单个字符带几种词性：. 1 a 中 . 1.5 a1 中国中\n"
      "最后一行没有换行符";
  const word_counts plain = count_words(all_tokens(text));
  const std::string_view second_half = std::string_view(text).substr(text.size() / 2);
  const std::string_view texts[] = {text, second_half, text};
  for (std::size_t piece_size :
       {std::size_t{1}, std::size_t{9}, std::size_t{40}, std::size_t{100}}) {
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, pieces of " << piece_size);
      expect_same_counts(count_text(testing::installed_model(), text, threads, {}, piece_size),
                         plain);
      const std::vector<word_counts> counts =
          count_texts(testing::installed_model(), texts, threads, {}, piece_size);
      ASSERT_EQ(counts.size(), 3u);
      expect_same_counts(counts[0], plain);
      expect_same_counts(counts[1], count_words(all_tokens(second_half)));
      expect_same_counts(counts[2], plain);
    }
  }
}

// The counts of text cut into blocks after every lines-th line feed and counted with a
// block_counter; the string of each block is overwritten once the counter gives it back.
word_counts counted_in_blocks(std::string_view text, std::size_t lines, unsigned threads,
                              std::size_t piece_size, word_store& words) {
  word_counts counts;
  block_counter counter(
      testing::installed_model(), threads, counts,
      [&](std::string_view word) { return words.keep(word); }, piece_size);
  std::string block;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    for (std::size_t line = 0; line < lines && end < text.size(); ++line) {
      const std::size_t line_feed = text.find('\n', end);
      end = line_feed == std::string_view::npos ? text.size() : line_feed + 1;
    }
    block.assign(text.substr(at, end - at));
    counter.add(block);
    block.assign(block.capacity(), '?');
    at = end;
  }
  counter.finish();
  return counts;
}

// A text counted in blocks of any number of lines, on any number of threads, gives the
// count of the whole text; the counts view into none of the blocks.
TEST(BlockCounter, BlocksOfAnySizeGiveTheWholeCount) {
  const std::string tricky =
      "北京大学生前来应聘\n\r\n中文English混排abc123\r\n的的的的龘龘龘龘\n"
      "一个长于十四个字节的词：中华人民共和国\n单个字符带几种词性：. 1 a 中 . 1.5 a1 中国中\n"
      "应聘北京大学生前来\n龘龘龘龘的的的的\n中华人民共和国\n最后一行没有换行符";
  const word_counts plain = count_words(all_tokens(tricky));
  for (std::size_t lines : {1, 2, 3, 100}) {
    for (unsigned threads : {1u, 2u, 3u}) {
      for (std::size_t piece_size : {std::size_t{1}, std::size_t{40}, default_piece_size}) {
        SCOPED_TRACE(::testing::Message() << lines << " lines a block, " << threads
                                          << " threads, pieces of " << piece_size);
        word_store words;
        expect_same_counts(counted_in_blocks(tricky, lines, threads, piece_size, words), plain);
      }
    }
  }
  const std::string& text = real_texts().text;
  const word_counts whole = count_text(testing::installed_model(), text, 1);
  for (unsigned threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    word_store words;
    expect_same_counts(counted_in_blocks(text, 3000, threads, 4096, words), whole);
  }
}

// A failure on the counter's threads, here of the progress, is thrown by the next call,
// whether it adds a block or finishes, and the counter then takes no further blocks.
TEST(BlockCounter, AFailureOnItsThreadsIsThrownByTheNextCall) {
  const std::string& text = real_texts().text;
  for (unsigned threads : {1u, 2u, 3u}) {
    SCOPED_TRACE(threads);
    word_store words;
    word_counts counts;
    block_counter counter(
        testing::installed_model(), threads, counts,
        [&](std::string_view word) { return words.keep(word); }, 4096);
    std::atomic<int> pieces = 0;
    const piece_done fail_late = [&](std::size_t) {
      if (++pieces == 20) throw std::runtime_error("stopped");
    };
    bool thrown = false;
    std::string block;
    for (std::size_t at = 0; at < text.size() && !thrown;) {
      const std::size_t line_feed = text.find('\n', at + 20000);
      const std::size_t end = line_feed == std::string::npos ? text.size() : line_feed + 1;
      block.assign(text, at, end - at);
      try {
        counter.add(block, fail_late);
      } catch (const std::runtime_error&) {
        thrown = true;
      }
      at = end;
    }
    if (!thrown) {
      EXPECT_THROW(counter.finish(), std::runtime_error);
    }
    EXPECT_THROW(counter.add(block), std::logic_error);
    EXPECT_THROW(counter.finish(), std::logic_error);
  }
}

TEST(CountText, SplitsOnlyAfterLineFeeds) {
  const std::string text = "第一行\n第二行很长很长\r\n第三行没有换行符而且更长一些";
  for (unsigned parts = 1; parts < 6; ++parts) {
    SCOPED_TRACE(parts);
    std::size_t previous = 0;
    for (std::size_t point : split_points(text, parts)) {
      EXPECT_GT(point, previous);
      EXPECT_EQ(text[point - 1], '\n');
      previous = point;
    }
  }
  EXPECT_TRUE(split_points("没有换行符", 4).empty());
  EXPECT_EQ(count_text(testing::installed_model(), "", 4).size(), 0u);
}

// Texts of every size counted together are each counted as on their own; progress names
// the text each piece belongs to.
TEST(CountTexts, EachTextAsItsOwnCount) {
  const std::string& whole = real_texts().text;
  std::vector<std::string_view> texts;
  for (std::size_t at = 0, size = 1; at < whole.size(); size *= 3) {
    std::size_t end = std::min(whole.size(), whole.find('\n', at + size));
    texts.push_back(std::string_view(whole).substr(at, end - at));
    at = end;
  }
  texts.push_back("");
  ASSERT_GT(texts.size(), 8u);
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    std::vector<std::size_t> done(texts.size());
    std::mutex lock;
    const std::vector<word_counts> counts =
        count_texts(testing::installed_model(), texts, threads, [&](std::size_t t, std::size_t n) {
          const std::lock_guard hold(lock);
          done[t] += n;
        });
    ASSERT_EQ(counts.size(), texts.size());
    for (std::size_t t = 0; t < texts.size(); ++t) {
      expect_same_counts(counts[t], count_words(all_tokens(texts[t])));
      EXPECT_EQ(done[t], texts[t].size());
    }
  }
}

}  // namespace
}  // namespace molan
