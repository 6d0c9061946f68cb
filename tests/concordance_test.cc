// The concordance against the occurrences found by walking every token of each whole text:
// the number of lines is the entry's count, with and without stop words, on any number of
// threads; contexts, positions, file bounds, sorting and the lines handed out early.
#include "analysis/concordance.h"

#include <gtest/gtest.h>

#include <span>

#include "analysis/frequency_analysis.h"
#include "analysis/text_count.h"
#include "test_support.h"

namespace molan {
namespace {

// The model is loaded once on first call and shared by every test. A function-local static is
// initialised only once, even across threads.
std::shared_ptr<const model> shared_model() {
  static const auto m = std::make_shared<const model>(model::load(model::default_path()));
  return m;
}

// Every counted occurrence of each query in texts, by cutting each whole text at once and
// counting characters and lines from its start.
std::vector<std::vector<concordance_line>> plain_lines(const std::vector<std::string_view>& texts,
                                                       std::span<const concordance_query> queries,
                                                       const stop_set& stop_words) {
  // Reference implementation: it cuts each whole text in one pass and scans bytes in order, so it
  // never depends on how concordance::find splits texts into pieces.
  const model& m = *shared_model();
  std::vector<std::vector<concordance_line>> lines(queries.size());
  for (std::uint32_t file = 0; file < texts.size(); ++file) {
    const std::string_view text = texts[file];
    std::size_t characters = 0, line = 1, counted_until = 0;
    segmenter(m).cut(text, [&](const token& t) {
      // Tokens in the stop set are dropped before any query is matched, so they can never yield a
      // line.
      if (stop_words.contains(tagged(m, t))) return;
      for (std::size_t q = 0; q < queries.size(); ++q) {
        // A query matches on its word alone, or also on the tag name when the query gives one.
        if (t.word != queries[q].word ||
            (queries[q].cixing && *queries[q].cixing != m.tag_name(t.tag)))
          continue;
        // Tokens view into text, so the pointer difference is the token's byte offset.
        const std::size_t at = static_cast<std::size_t>(t.word.data() - text.data());
        // Counting resumes from counted_until, so each byte is scanned once. Characters are bytes
        // that are not UTF-8 continuation bytes (top bits 10), and lines start at 1 and add one
        // per newline. For "我爱北京", 北京 sits at byte 6 after two three-byte characters, which gives
        // character offset 2.
        for (char c : text.substr(counted_until, at - counted_until)) {
          characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
          line += c == '\n';
        }
        // Moving counted_until forward keeps a token that matches several queries from being
        // counted again.
        counted_until = at;
        lines[q].push_back(
            {file, t.tag, static_cast<std::uint32_t>(t.word.size()), at, characters, line});
      }
    });
  }
  return lines;
}

// The count of the entry that query names: the sum over its tags.
std::int64_t entry_count(const word_counts& counts, const concordance_query& query) {
  // With no tag in the query, the counts of every tag of the word are summed. With a tag, only
  // that entry is counted.
  std::int64_t count = 0;
  for (const word_count& entry : counts.entries()) {
    if (entry.word.word == query.word && (!query.cixing || entry.word.cixing == *query.cixing))
      count += entry.count;
  }
  return count;
}

struct corpus {
  testing::scratch_dir dir;
  std::vector<text_source> sources;
  text_source stop_source;

  corpus() {
    // Large enough to be cut in many pieces.
    sources = {{dir.write("first.txt", testing::chinese_manual_pages("man1", 400000)), "utf-8"},
               {dir.write("second.txt", testing::chinese_manual_pages("man5", 100000)), "utf-8"}};
    stop_source = {dir.write("stop.txt", "的 是\n，\n"), "utf-8"};
  }
};

TEST(Concordance, HasExactlyTheCountedOccurrences) {
  const corpus c;
  // The queries cover the word alone and with a tag, punctuation, the newline token, and a word
  // absent from the texts, which must give no lines.
  const concordance_query queries[] = {
      {"的", std::nullopt},   {"的", "uj"},
      {"是", std::nullopt},   {"，", "x"},
      {"文件", "n"},          {"\n", std::nullopt},
      {"命令", std::nullopt}, {"不在文中的词", std::nullopt},
  };
  for (const bool with_stop_words : {false, true}) {
    frequency_analysis analysis(shared_model(), {2});
    if (with_stop_words) analysis.add_stop_words(c.stop_source);
    analysis.add_texts(c.sources);
    const concordance_source source = source_of(analysis);
    const auto expected = plain_lines(source.texts, queries, analysis.stop_words());
    for (std::size_t q = 0; q < std::size(queries); ++q) {
      const concordance_query& query = queries[q];
      SCOPED_TRACE(query.word + "/" + query.cixing.value_or("*") +
                   (with_stop_words ? " with stop words" : ""));
      // The second option alternates between 1 and 3 by query index, and both settings must give
      // exactly the reference lines.
      const concordance found = concordance::find(source, query, {20, q % 2 ? 3u : 1u});
      EXPECT_EQ(found.lines(), expected[q]);
      // The number of lines must equal the entry's count in the frequency table, which ties the
      // concordance to the counts.
      EXPECT_EQ(static_cast<std::int64_t>(found.lines().size()),
                entry_count(analysis.counts(), query));
    }
  }
}

TEST(Concordance, StopWordEntryHasNoLines) {
  const corpus c;
  frequency_analysis analysis(shared_model(), {1});
  analysis.add_texts(c.sources);
  const concordance_query query{"的", "uj"};
  ASSERT_GT(concordance::find(source_of(analysis), query, {}).lines().size(), 1000u);
  // Stop words added after the texts still take effect: the same query then gives no lines and a
  // count of 0.
  analysis.add_stop_words(c.stop_source);
  EXPECT_EQ(concordance::find(source_of(analysis), query, {}).lines().size(), 0u);
  EXPECT_EQ(entry_count(analysis.counts(), query), 0);
}

// Positions and contexts restart in each text and never reach into another one.
TEST(Concordance, ContextsStayInTheirText) {
  // 北京 comes at character 2, byte 6 of the first text, and at the very start of the second.
  const std::string first = "我爱北京\n天安门", second = "北京是首都";
  const stop_set none;
  const concordance found = concordance::find({*shared_model(), {first, second}, none},
                                              {"北京", std::nullopt}, {.context = 3});
  ASSERT_EQ(found.lines().size(), 2u);
  const concordance_line& a = found.lines()[0];
  const concordance_line& b = found.lines()[1];
  EXPECT_EQ(std::tie(a.file, a.offset, a.line, a.byte_offset), std::make_tuple(0u, 2u, 1u, 6u));
  EXPECT_EQ(std::tie(b.file, b.offset, b.line, b.byte_offset), std::make_tuple(1u, 0u, 1u, 0u));
  EXPECT_EQ(found.left_context(a), "我爱");
  EXPECT_EQ(found.word(a), "北京");
  EXPECT_EQ(found.cixing(a), "ns");
  // The newline is shown as ↵ and takes one of the three context characters.
  EXPECT_EQ(found.right_context(a), "↵天安");
  // The second text's left context is empty, not the end of the first text.
  EXPECT_EQ(found.left_context(b), "");
  EXPECT_EQ(found.right_context(b), "是首都");
}

TEST(Concordance, PositionsCountCharactersAndLines) {
  const std::string text = "北京\n\n一二三北京，\n北京";
  const stop_set none;
  const concordance found =
      concordance::find({*shared_model(), {text}, none}, {"北京", "ns"}, {.context = 1});
  std::vector<std::tuple<std::size_t, std::size_t, std::string, std::string>> seen;
  for (const concordance_line& line : found.lines())
    seen.emplace_back(line.offset, line.line, found.left_context(line), found.right_context(line));
  const decltype(seen) expected = {{0, 1, "", "↵"}, {7, 3, "三", "，"}, {11, 4, "↵", ""}};
  EXPECT_EQ(seen, expected);
}

TEST(Concordance, SortsByContextNearestTheWordFirst) {
  // Left contexts, nearest character first: "" < 、。 < 、， < ！。 (、 < 。 < ！ < ， in
  // code order); right contexts: 。。 < 。， < ！ < ，。.
  const std::string text = "北京。，、北京，。！北京。。、北京！";
  const stop_set none;
  concordance found =
      concordance::find({*shared_model(), {text}, none}, {"北京", std::nullopt}, {.context = 2});
  const auto offsets = [&] {
    std::vector<std::size_t> out;
    for (const concordance_line& line : found.lines()) out.push_back(line.offset);
    return out;
  };
  // Before any sort, lines come in text position order.
  ASSERT_EQ(offsets(), (std::vector<std::size_t>{0, 5, 10, 15}));
  found.sort(concordance_order::left);
  EXPECT_EQ(offsets(), (std::vector<std::size_t>{0, 15, 5, 10}));
  found.sort(concordance_order::right);
  EXPECT_EQ(offsets(), (std::vector<std::size_t>{10, 0, 15, 5}));
  // Sorting by position restores the original order. Sorting works in place, which is why found is
  // not const.
  found.sort(concordance_order::position);
  EXPECT_EQ(offsets(), (std::vector<std::size_t>{0, 5, 10, 15}));
}

// The lines come out piece by piece in text order, and together they are all the lines.
TEST(Concordance, HandsOutLinesAsPiecesAreDone) {
  const corpus c;
  frequency_analysis analysis(shared_model(), {1});
  analysis.add_texts(c.sources);
  const concordance_query query{"的", std::nullopt};
  std::vector<concordance_line> early;
  std::size_t calls = 0;
  progress_meter meter;
  const concordance found = concordance::find(
      source_of(analysis), query, {20, 2}, &meter,
      [&](const concordance& so_far, std::size_t first) {
        // first must equal the number of lines already collected, so no line is skipped or handed
        // out twice.
        EXPECT_EQ(first, early.size());
        early.insert(early.end(), so_far.lines().begin() + first, so_far.lines().end());
        ++calls;
      });
  EXPECT_EQ(early, found.lines());
  EXPECT_GT(calls, 5u);
  // The meter ends full, and its total is the byte size of both texts.
  EXPECT_EQ(meter.done().load(), meter.total());
  EXPECT_EQ(meter.total(), analysis.texts()[0].text.size() + analysis.texts()[1].text.size());

  progress_meter cancelled;
  cancelled.cancel();
  // A meter that is already cancelled makes find throw work_cancelled.
  EXPECT_THROW(concordance::find(source_of(analysis), query, {20, 2}, &cancelled), work_cancelled);
}

TEST(Concordance, ParsesWordAndTag) {
  const struct {
    std::string text, word;
    std::optional<std::string> cixing;
  } cases[] = {
      {"北京", "北京", std::nullopt}, {"北京/ns", "北京", "ns"},
      {"/", "/", std::nullopt},       {"//x", "/", "x"},
      {"a/b/eng", "a/b", "eng"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const concordance_query query = parse_concordance_query(c.text, *shared_model());
    EXPECT_EQ(query.word, c.word);
    EXPECT_EQ(query.cixing, c.cixing);
  }
  // Rejected cases: an unknown tag, an empty word before the slash, empty text, and an empty tag
  // after the slash.
  for (const std::string bad : {"北京/zz", "/ns", "", "北京/"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parse_concordance_query(bad, *shared_model()), query_error);
  }
}

}  // namespace
}  // namespace molan
