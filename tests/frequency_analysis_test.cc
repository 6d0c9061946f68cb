// The analysis pipeline against the plain count over the list of every token: several
// files in their own encodings, stop words, progress, cancellation and failures.
#include "analysis/frequency_analysis.h"

#include <gtest/gtest.h>

#include <thread>

#include "analysis/text_count.h"
#include "files/text_file.h"
#include "installed_model.h"
#include "test_support.h"

namespace molan {
namespace {

std::shared_ptr<const model> shared_model() {
  static const auto m = std::make_shared<const model>(model::load(model::default_path()));
  return m;
}

std::vector<tagged_word> all_tokens(std::string_view text) {
  std::vector<tagged_word> words;
  segmenter(*shared_model()).cut(text, [&](const token& t) {
    words.push_back(tagged(*shared_model(), t));
  });
  return words;
}

std::vector<ranked_row> plain_rows(std::string_view text, std::string_view stop_text = {}) {
  return rank_counts(stop_text.empty() ? count_words(all_tokens(text))
                                       : count_words(all_tokens(text), all_tokens(stop_text)));
}

// Three texts that end in a line break, so that counting them one after the other is
// counting the whole of them; one is stored in GB 18030.
struct corpus {
  testing::scratch_dir dir;
  std::string first = testing::chinese_manual_pages("man1", 150000);
  std::string second = testing::chinese_manual_pages("man5", 100000);
  std::string third = "我爱北京天安门。\n";
  std::string stop = testing::chinese_manual_pages("man8", 10000);
  std::vector<text_source> sources;
  text_source stop_source;

  corpus() {
    for (std::string* text : {&first, &second, &stop})
      *text = text->substr(0, text->rfind('\n') + 1);
    sources = {{dir.write("first.txt", first), "utf-8"},
               {dir.write("second.txt", testing::run_command(
                                            "iconv -f utf-8 -t gb18030 " +
                                            testing::shell_quote(dir.write("s", second).string()))
                                            .output),
                "gb18030"},
               {dir.write("third.txt", third), "utf-8"}};
    stop_source = {dir.write("stop.txt", stop), "utf-8"};
  }
  std::string whole() const { return first + second + third; }
};

TEST(FrequencyAnalysis, SeveralFilesCountAsTheirWholeText) {
  const corpus c;
  ASSERT_GT(c.first.size(), 100000u) << "manpages-zh is not installed";
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    frequency_analysis analysis(shared_model(), {threads});
    analysis.add_texts(c.sources);
    EXPECT_EQ(analysis.ranked_rows(), plain_rows(c.whole()));
    EXPECT_EQ(analysis.token_total(), analysis.kept_total());
    ASSERT_EQ(analysis.texts().size(), 3u);
    EXPECT_EQ(analysis.texts()[1].text, c.second);
    EXPECT_EQ(analysis.texts()[1].source.encoding, "gb18030");

    // Files added one by one count as the same files added at once.
    frequency_analysis one_by_one(shared_model(), {threads});
    for (const text_source& source : c.sources) one_by_one.add_texts({source});
    EXPECT_EQ(one_by_one.ranked_rows(), analysis.ranked_rows());
  }
}

TEST(FrequencyAnalysis, StopWordsBeforeOrAfterTheTexts) {
  const corpus c;
  const std::vector<ranked_row> expected = plain_rows(c.whole(), c.stop);
  frequency_analysis before(shared_model(), {2});
  before.add_stop_words(c.stop_source);
  before.add_texts(c.sources);
  frequency_analysis after(shared_model(), {2});
  after.add_texts({c.sources[0]});
  after.add_stop_words(c.stop_source);
  after.add_texts({c.sources[1], c.sources[2]});
  for (const frequency_analysis* analysis : {&before, &after}) {
    EXPECT_EQ(analysis->ranked_rows(), expected);
    EXPECT_EQ(analysis->token_total(), static_cast<std::int64_t>(all_tokens(c.whole()).size()));
    EXPECT_LT(analysis->kept_total(), analysis->token_total());
  }
}

// Reading and decoding count for as much as cutting: each file's size twice.
TEST(FrequencyAnalysis, ProgressEndsAtTheTotalOfEveryByte) {
  const corpus c;
  std::size_t bytes = 0;
  for (const text_source& source : c.sources) bytes += std::filesystem::file_size(*source.path);
  frequency_analysis analysis(shared_model(), {2});
  progress_meter meter;
  analysis.add_texts(c.sources, &meter);
  EXPECT_EQ(meter.total(), 2 * bytes);
  EXPECT_EQ(meter.done().load(), 2 * bytes);

  progress_meter stop_meter;
  analysis.add_stop_words(c.stop_source, &stop_meter);
  EXPECT_EQ(stop_meter.total(), 2 * c.stop.size());
  EXPECT_EQ(stop_meter.done().load(), 2 * c.stop.size());
}

// A failed or cancelled call leaves the analysis as it was.
TEST(FrequencyAnalysis, FailureAndCancellationChangeNothing) {
  const corpus c;
  const auto bad = c.dir.write("bad.txt", "\xD6\xD0");
  frequency_analysis analysis(shared_model(), {2});
  analysis.add_texts({c.sources[2]});
  const std::vector<ranked_row> rows = analysis.ranked_rows();

  EXPECT_THROW(analysis.add_texts({c.sources[0], {bad, "utf-8"}}), read_error);
  EXPECT_THROW(analysis.add_texts({{std::nullopt, "utf-8"}}), read_error);
  EXPECT_THROW(analysis.add_stop_words({bad, "utf-8"}), read_error);
  progress_meter cancelled;
  cancelled.cancel();
  EXPECT_THROW(analysis.add_texts(c.sources, &cancelled), work_cancelled);
  EXPECT_THROW(analysis.add_stop_words(c.stop_source, &cancelled), work_cancelled);

  // Cancelled while cutting, from another thread.
  progress_meter meter;
  std::jthread canceller([&] {
    while (meter.done() == 0) std::this_thread::yield();
    meter.cancel();
  });
  EXPECT_THROW(analysis.add_texts({c.sources[0], c.sources[1]}, &meter), work_cancelled);
  canceller.join();

  // Cancelled while a file is counted a block at a time and the next blocks read ahead.
  frequency_analysis in_blocks(shared_model(),
                               {.threads = 2, .keep_texts = false, .block_size = 4096});
  in_blocks.add_texts({c.sources[2]});
  progress_meter block_meter;
  std::jthread block_canceller([&] {
    while (block_meter.done() == 0) std::this_thread::yield();
    block_meter.cancel();
  });
  EXPECT_THROW(in_blocks.add_texts({c.sources[0]}, &block_meter), work_cancelled);
  block_canceller.join();
  EXPECT_EQ(in_blocks.ranked_rows(), rows);

  EXPECT_EQ(analysis.texts().size(), 1u);
  EXPECT_EQ(analysis.ranked_rows(), rows);
  EXPECT_EQ(analysis.token_total(), analysis.kept_total());
}

// The counts view into the texts; a moved analysis keeps them valid, short texts too.
TEST(FrequencyAnalysis, MovedAnalysisKeepsItsCounts) {
  const corpus c;
  std::vector<frequency_analysis> analyses;
  for (int i = 0; i < 8; ++i) {
    frequency_analysis analysis(shared_model(), {1});
    analysis.add_texts({c.sources[2]});
    analyses.push_back(std::move(analysis));
  }
  for (const frequency_analysis& analysis : analyses) {
    EXPECT_EQ(analysis.ranked_rows(), plain_rows(c.third));
  }
}

// Each text keeps its own count; their sum is the whole count, and the partial holds them.
TEST(FrequencyAnalysis, EachTextKeepsItsOwnCount) {
  const corpus c;
  frequency_analysis analysis(shared_model(), {2});
  analysis.add_texts(c.sources);
  analysis.add_stop_words(c.stop_source);
  ASSERT_EQ(analysis.text_counts().size(), 3u);
  const std::string* texts[] = {&c.first, &c.second, &c.third};
  word_counts sum;
  for (std::size_t i = 0; i < 3; ++i) {
    const text_count& count = analysis.text_counts()[i];
    EXPECT_EQ(rank_counts(count.counts), plain_rows(*texts[i], c.stop));
    EXPECT_EQ(count.tokens, static_cast<std::int64_t>(all_tokens(*texts[i]).size()));
    sum.merge(count.counts);
  }
  EXPECT_EQ(rank_counts(sum), analysis.ranked_rows());

  const partial_counts partial = analysis.partial();
  EXPECT_EQ(partial.model_id(), shared_model()->checksum());
  EXPECT_EQ(rank_counts(partial.counts()), analysis.ranked_rows());
  ASSERT_EQ(partial.files().size(), 3u);
  EXPECT_EQ(partial.files()[1].name, c.sources[1].path->string());
  EXPECT_EQ(partial.tokens(), analysis.token_total());
}

// Texts that need not be kept are counted a block at a time when large or alone, as the
// kept ones are counted whole: the same counts, text by text, with stop words before and
// after, the same failure, and progress that ends at its total; the counts outlive the
// blocks and a move of the analysis.
TEST(FrequencyAnalysis, TextsCountedInBlocksCountAsWholeOnes) {
  const corpus c;
  std::string bad_bytes = c.first + "\xE6\x96 \n";
  const text_source bad{c.dir.write("bad.txt", bad_bytes), "utf-8"};
  std::vector<text_source> sources = c.sources;
  sources.insert(sources.begin() + 1, bad);
  sources.push_back({c.dir.write("bom.txt", "\xEF\xBB\xBF" + c.first), "auto"});
  const auto count = [&](analysis_settings settings, progress_meter* meter,
                         std::vector<skipped_text>& skipped) {
    frequency_analysis analysis(shared_model(), settings);
    analysis.add_texts({c.sources[1]}, meter);
    analysis.add_stop_words(c.stop_source);
    analysis.add_texts(sources, meter, &skipped);
    return analysis;
  };
  std::vector<skipped_text> skipped_whole, skipped_in_blocks;
  const frequency_analysis whole = count({2}, nullptr, skipped_whole);
  for (unsigned threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    progress_meter meter;
    skipped_in_blocks.clear();
    frequency_analysis moved = count({.threads = threads, .keep_texts = false, .block_size = 4096},
                                     &meter, skipped_in_blocks);
    const frequency_analysis in_blocks = std::move(moved);
    EXPECT_EQ(meter.done().load(), meter.total());
    ASSERT_EQ(skipped_in_blocks.size(), 1u);
    EXPECT_EQ(skipped_in_blocks[0].error, skipped_whole.at(0).error);
    EXPECT_EQ(in_blocks.ranked_rows(), whole.ranked_rows());
    EXPECT_EQ(in_blocks.token_total(), whole.token_total());
    ASSERT_EQ(in_blocks.text_counts().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(rank_counts(in_blocks.text_counts()[i].counts),
                rank_counts(whole.text_counts()[i].counts));
      EXPECT_EQ(in_blocks.text_counts()[i].tokens, whole.text_counts()[i].tokens);
    }
    EXPECT_EQ(in_blocks.texts()[0].text, "");
    EXPECT_EQ(in_blocks.texts()[1].text, "");
    EXPECT_EQ(in_blocks.texts()[3].text, c.third);
    EXPECT_EQ(in_blocks.texts()[4].source.encoding, "utf-8");
    EXPECT_EQ(in_blocks.partial().files().size(), 5u);
  }
}

// "auto" tells each file's encoding from its bytes and says which it took.
TEST(FrequencyAnalysis, AutoEncodingReadsEachFileInItsOwn) {
  const corpus c;
  frequency_analysis analysis(shared_model(), {1});
  const std::string utf16 = testing::run_command("printf '\\377\\376-N\\207e'").output;  // "中文"
  std::vector<text_source> sources = {{*c.sources[0].path, "auto"},
                                      {*c.sources[1].path, "auto"},
                                      {c.dir.write("bom.txt", "\xEF\xBB\xBF" + c.third), "auto"},
                                      {c.dir.write("utf16.txt", utf16), "auto"}};
  analysis.add_texts(sources);
  const std::string_view labels[] = {"utf-8", "gb18030", "utf-8", "Unicude"};
  const std::string_view texts[] = {c.first, c.second, c.third, "中文"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(analysis.texts()[i].source.encoding, labels[i]);
    EXPECT_EQ(analysis.texts()[i].text, texts[i]);
  }
}

}  // namespace
}  // namespace molan
