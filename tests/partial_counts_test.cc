// Partial counts: written, read back strictly, and merged into exactly the counts of one run
// over all files.
#include "analysis/partial_counts.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <xxhash.h>

#include <map>

#include "analysis/partial_file.h"
#include "analysis/ranking.h"
#include "analysis/text_count.h"
#include "installed_model.h"
#include "test_support.h"

namespace molan {
namespace {

using testing::installed_model;
using testing::scratch_dir;

// A real corpus of six files, each counted on its own with stop words left out.
struct corpus {
  // The six texts, slices of one text that together hold it whole.
  std::vector<std::string> texts;
  // The text from which the stop words are found.
  std::string stop_text;
  // Each file's counts after stop words are removed.
  std::vector<word_counts> counts;
  // Each file's kept_total taken before stop words are removed, so it includes them.
  std::vector<std::int64_t> tokens;
};
// Built once by a function-local static and shared by every test in this file, because counting
// with the installed model is slow.
const corpus& real_corpus() {
  static const corpus c = [] {
    corpus c;
    const std::string pages = testing::chinese_manual_pages("man1", 300000);
    c.stop_text = testing::chinese_manual_pages("man8", 5000);
    const stop_set stop_words = stop_words_of(installed_model(), c.stop_text);
    for (std::size_t i = 1, at = 0; i <= 6; ++i) {
      // Slice i ends at i/6 of the byte length: for 300000 bytes that is 50000, 100000 and so on.
      // The end is then moved past any UTF-8 continuation byte (10xxxxxx), and each slice starts
      // where the last one ended, so the slices tile the text.
      std::size_t end = pages.size() * i / 6;
      while (end < pages.size() && (pages[end] & 0xC0) == 0x80) ++end;  // a whole character
      c.texts.push_back(pages.substr(at, end - at));
      at = end;
    }
    for (const std::string& text : c.texts) {
      word_counts counts = count_text(installed_model(), text, 1);
      // Tokens are read before remove(), so a file's tokens exceed its kept count whenever it
      // contained stop words.
      c.tokens.push_back(counts.kept_total());
      counts.remove(stop_words);
      c.counts.push_back(std::move(counts));
    }
    return c;
  }();
  return c;
}

// The partial counts of files [first, last) of the corpus.
partial_counts partial_of(const corpus& c, std::size_t first, std::size_t last) {
  // The counts carry the model's checksum; merging refuses counts whose checksums differ.
  partial_counts counts(installed_model().checksum());
  for (std::size_t f = first; f < last; ++f) {
    // File names use the corpus index f + 1, so names stay distinct and in corpus order however
    // the files are split into partials.
    counts.add_file(fmt::format("第{}章.txt", f + 1), c.counts[f], c.tokens[f]);
  }
  return counts;
}

TEST(PartialCounts, MergedPartialsRankLikeOneRunOverAllFiles) {
  const corpus& c = real_corpus();
  // A sixth slice this small means the manual pages the corpus is cut from are missing.
  ASSERT_GT(c.texts[5].size(), 40000u) << "manpages-zh is not installed";
  word_counts direct;
  for (const word_counts& counts : c.counts) direct.merge(counts);

  scratch_dir dir;
  std::vector<std::filesystem::path> paths;
  // Three partials cover files 0, 1 to 3 and 4 to 5, written to disk and merged in that order.
  for (auto [first, last] : {std::pair{0, 1}, {1, 4}, {4, 6}}) {
    paths.push_back(
        dir.write(fmt::format("{}.partial", first), partial_text(partial_of(c, first, last))));
  }
  // Files are numbered in the order the partials list them, so the sixth file gets index 5 in the
  // merged counts.
  const partial_counts merged = merge_partial_files(paths);
  EXPECT_EQ(rank_counts(merged.counts()), rank_counts(direct));
  EXPECT_EQ(merged.kept(), direct.kept_total());
  EXPECT_EQ(merged.files().size(), 6u);
  EXPECT_EQ(merged.files()[5].name, "第6章.txt");

  // Each entry's count in each file is that file's own count of it.
  std::int64_t tokens = 0;
  // For every file f and every merged entry, the count the entry gives file f must equal that
  // file's own count of the word, taking 0 where either side has none.
  for (std::size_t f = 0; f < c.counts.size(); ++f) {
    SCOPED_TRACE(f);
    tokens += c.tokens[f];
    EXPECT_EQ(merged.files()[f].kept, c.counts[f].kept_total());
    std::map<std::pair<std::string_view, std::string_view>, std::int64_t> in_file;
    for (const word_count& e : c.counts[f].entries())
      in_file[{e.word.word, e.word.cixing}] = e.count;
    for (const partial_entry& entry : merged.entries()) {
      const auto part = std::find_if(entry.files.begin(), entry.files.end(),
                                     [&](const file_count& p) { return p.file == f; });
      const auto it = in_file.find({entry.word.word, entry.word.cixing});
      ASSERT_EQ(part == entry.files.end() ? 0 : part->count, it == in_file.end() ? 0 : it->second);
    }
  }
  // Tokens add up across files, stop words included: the sum of each file's kept_total before
  // removal.
  EXPECT_EQ(merged.tokens(), tokens);
  // Merged in memory, the partials give the same file.
  partial_counts in_memory = partial_of(c, 0, 1);
  in_memory.merge(partial_of(c, 1, 4));
  in_memory.merge(partial_of(c, 4, 6));
  // Merging in memory and merging the written files must give the same bytes when written out.
  EXPECT_EQ(partial_text(in_memory), partial_text(merged));
}

// Counts of the tagged words words, which live as long as the returned counts are used.
word_counts counts_of(std::initializer_list<tagged_word> words) {
  return count_words(std::vector<tagged_word>(words));
}

// The file name and the words hold tabs, line feeds, carriage returns, a backslash and an empty
// word, so every escape the format has must survive the round trip.
TEST(PartialFile, RoundTripsEveryText) {
  partial_counts counts(0x0123456789abcdef);
  counts.add_file(
      "a\tb\nc\\d\re.txt",
      counts_of({{"\\t", "x"}, {"\t", "x"}, {"\n", "x"}, {"的", "uj"}, {"\r\n", "x"}, {"", ""}}),
      9);
  counts.add_file("二.txt", counts_of({{"的", "uj"}, {"的", "uj"}, {"新", "a"}}), 3);
  const std::string text = partial_text(counts);
  EXPECT_TRUE(
      text.starts_with("molan-partial\t1\nmodel\t0123456789abcdef\nfiles\t2\n"
                       "9\t6\ta\\tb\\nc\\\\d\\re.txt\n3\t3\t二.txt\nentries\t7\n"
                       "\\\\t\tx\t1\t0:1\n"))
      << text;
  // An entry line holds the word, the tag, the total and then "file:count" for each file that has
  // it: 的 is counted once in file 0 and twice in file 1, 3 in all.
  EXPECT_NE(text.find("\n的\tuj\t3\t0:1 1:2\n"), std::string::npos) << text;
  const partial_counts back = parse_partial(text, "p");
  EXPECT_EQ(partial_text(back), text);
  EXPECT_EQ(back.files(), counts.files());
  // Tokens are 9 + 3 = 12. Kept is 9: the first file keeps 6 of its 9 tokens and the second keeps
  // all 3.
  EXPECT_EQ(back.tokens(), 12);
  EXPECT_EQ(back.kept(), 9);
  // The empty word with the empty tag comes back as a real entry and is not dropped.
  EXPECT_EQ(back.entries()[5].word, (tagged_word{"", ""}));
}

// text without its end line, with an end line that fits it.
std::string sealed(std::string_view body) {
  // Appends the end line: the XXH3 64-bit hash of the body as 16 lowercase hex digits. A case
  // built this way passes the checksum, so the parser reaches the check that case is meant to
  // trip.
  return fmt::format("{}end\t{:016x}\n", body, XXH3_64bits(body.data(), body.size()));
}

// Each damaged text must be refused twice: by parse_partial, whose messages name the source 'p'
// and a line, and by merge_partial_files after a good file, whose messages name the file's path.
TEST(PartialFile, RefusesDamagedAndForeignFiles) {
  partial_counts counts(42);
  counts.add_file("a.txt", counts_of({{"甲", "n"}, {"乙", "n"}, {"甲", "n"}}), 4);
  const std::string good = partial_text(counts);
  const std::string body = good.substr(0, good.rfind("end\t"));
  ASSERT_EQ(body,
            "molan-partial\t1\nmodel\t000000000000002a\nfiles\t1\n4\t3\ta.txt\nentries\t2\n"
            "甲\tn\t2\t0:2\n乙\tn\t1\t0:1\n");
  struct damaged {
    std::string text;
    std::string_view error;
  };
  // Replaces the first occurrence of from in the body and reseals it, so the only damage is the
  // change itself.
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = body;
    text.replace(text.find(from), from.size(), to);
    return sealed(text);
  };
  std::string flipped = good;
  // Flips the lowest bit of the first byte of 乙 without resealing, so only the checksum check can
  // find the damage.
  flipped[flipped.find("乙")] ^= 1;
  // Example: with "entries 3" but only two entry lines, the parser reads the end line "end, hash"
  // as a third entry and finds 2 fields where 4 belong. With "4 4 a.txt", kept is 4 while the
  // entries give 2 + 1 = 3.
  const std::vector<damaged> cases = {
      {"", "'p' line 1: this is no file of partial counts of 墨岚"},
      {"PK\x03\x04", "'p' line 1: this is no file of partial counts of 墨岚"},
      {good.substr(0, good.size() - 1), "'p' line 8: the line has no line feed"},
      {body, "'p' line 8: the file ends here, before its end line"},
      {body.substr(0, body.size() - 5), "'p' line 7: the line has no line feed"},
      {flipped, "'p' line 8: the checksum does not match"},
      {good + "x\n", "'p' line 8: more follows the end line"},
      {replaced("partial\t1", "partial\t2"),
       "'p' line 1: the file has version 2, this program reads version 1"},
      {replaced("model\t000000000000002a", "model\t2a"), "'p' line 2: 'model' and 16 hex"},
      {replaced("乙\tn\t1\t0:1", "乙\tn\t2\t0:1"),
       "'p' line 7: the counts of the files add up to 1, not 2"},
      {replaced("乙\tn\t1\t0:1", "甲\tn\t1\t0:1"), "'p' line 7: the tagged word stands twice"},
      {replaced("乙\tn\t1\t0:1", "乙\tn\t1\t1:1"), "'p' line 7: there is no file 1"},
      {replaced("乙\tn\t1\t0:1", "乙\tn\t1\t0:-1"), "'p' line 7: '-1' is no number"},
      {replaced("乙\tn\t1\t0:1", "乙\\q\tn\t1\t0:1"),
       "'p' line 7: a backslash that starts no escape"},
      {replaced("乙\tn\t1\t0:1", "乙\tn\t1"), "'p' line 7: 3 fields where 4 belong"},
      {replaced("4\t3\ta.txt", "4\t4\ta.txt"),
       "'p' line 4: the file's entries add up to 3 kept tokens, not 4"},
      {replaced("entries\t2", "entries\t3"), "'p' line 8: 2 fields where 4 belong"},
  };
  scratch_dir dir;
  const auto good_file = dir.write("good", good);
  for (const damaged& d : cases) {
    SCOPED_TRACE(d.text);
    try {
      parse_partial(d.text, "p");
      ADD_FAILURE() << "no error";
    } catch (const partial_error& e) {
      EXPECT_NE(std::string(e.what()).find(d.error), std::string::npos) << e.what();
    }
    // Read after another file, straight into the merged counts.
    const std::vector<std::filesystem::path> paths = {good_file, dir.write("p", d.text)};
    try {
      merge_partial_files(paths);
      ADD_FAILURE() << "no error";
    } catch (const partial_error& e) {
      // The first 3 characters of every expected message are "'p'"; here the source is named by
      // its quoted path, so that prefix is replaced.
      const std::string error = std::string(d.error).replace(0, 3, "'" + paths[1].string() + "'");
      EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << e.what();
    }
  }
}

TEST(PartialFile, RefusesCountsOfAnotherModel) {
  // Checksums 1 and 2 stand for two different models, so neither merging in memory nor merging
  // files may add them up.
  partial_counts one(1), two(2);
  one.add_file("a.txt", counts_of({{"甲", "n"}}), 1);
  two.add_file("b.txt", counts_of({{"甲", "n"}}), 1);
  EXPECT_THROW(one.merge(two), partial_error);
  scratch_dir dir;
  const std::vector<std::filesystem::path> paths = {dir.write("one", partial_text(one)),
                                                    dir.write("two", partial_text(two))};
  try {
    merge_partial_files(paths);
    ADD_FAILURE() << "no error";
  } catch (const partial_error& e) {
    // The message names the second file first, with its model, then the file it clashes with.
    EXPECT_EQ(std::string(e.what()),
              fmt::format("partial error: '{}' was counted with the model 0000000000000002, '{}' "
                          "with the model 0000000000000001: counts of different models do not "
                          "add up (the model includes the user dictionaries: the two were "
                          "counted with different user dictionaries, one with and one without, "
                          "or with different model files)",
                          paths[1].string(), paths[0].string()));
  }
  // A path that cannot be read also raises partial_error.
  EXPECT_THROW(read_partial(dir.path() / "missing"), partial_error);
}

}  // namespace
}  // namespace molan
