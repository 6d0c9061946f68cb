// The tag names in the code and the legend of the help document, against every tag the
// model can give.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "analysis/tag_names.h"
#include "installed_model.h"
#include "segmenter/segmenter.h"

namespace molan {
namespace {

struct legend_row {
  std::string name, example;
};

// The rows of the legend section of the help document, by tag.
std::map<std::string, legend_row> document_legend() {
  std::ifstream file(MOLAN_DOCS_DIR "/帮助.md");
  std::map<std::string, legend_row> rows;
  const std::regex row("^\\| `([a-z]+)` \\| ([^|]+) \\| ([^|]+) \\|$");
  bool in_legend = false;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("## ")) in_legend = line.starts_with("## 7. 词性表");
    std::smatch match;
    if (in_legend && std::regex_match(line, match, row)) rows[match[1]] = {match[2], match[3]};
  }
  return rows;
}

TEST(TagNames, EveryTagOfTheModelIsNamedInCodeAndDocument) {
  const model& m = testing::installed_model();
  const auto legend = document_legend();
  std::set<std::string> model_tags;
  for (std::size_t tag = 0; tag < m.tag_count(); ++tag) {
    model_tags.insert(std::string(m.tag_name(static_cast<tag_id>(tag))));
  }
  for (const std::string& tag : model_tags) {
    SCOPED_TRACE(tag);
    const auto name = tag_chinese_name(tag);
    ASSERT_TRUE(name.has_value()) << "missing from the code's table";
    ASSERT_TRUE(legend.contains(tag)) << "missing from the document's legend";
    EXPECT_EQ(legend.at(tag).name, *name);
  }
  for (const tag_entry& entry : tag_legend())
    EXPECT_TRUE(model_tags.contains(std::string(entry.tag)));
  EXPECT_EQ(legend.size(), tag_legend().size());
}

// Each example has its tag: in the dictionary, or, for the tags given by rule to other
// characters and Latin words, when it is cut; "—" only where no dictionary word has the tag.
TEST(TagNames, LegendExamplesCarryTheirTag) {
  const model& m = testing::installed_model();
  std::set<std::string_view> dictionary_tags;
  for (std::uint32_t id = 0; id < m.word_count(); ++id)
    dictionary_tags.insert(m.tag_name(m.word(id).tag));
  for (const auto& [tag, row] : document_legend()) {
    SCOPED_TRACE(tag);
    if (row.example == "—") {
      EXPECT_FALSE(dictionary_tags.contains(tag));
    } else if (tag == "x" || tag == "eng") {
      std::vector<std::string_view> tags;
      segmenter(m).cut(row.example, [&](const token& t) { tags.push_back(m.tag_name(t.tag)); });
      EXPECT_EQ(tags, std::vector<std::string_view>{tag});
    } else {
      const std::uint32_t id = m.find_word(row.example);
      ASSERT_NE(id, double_array::no_word) << row.example << " is no dictionary word";
      EXPECT_EQ(m.tag_name(m.word(id).tag), tag) << row.example;
    }
  }
}

// The tags the document's notes give for a single letter, digit or dot, by the words around
// it; each example appears in the document.
TEST(TagNames, NotesOnSingleLettersDigitsAndDotsHold) {
  const model& m = testing::installed_model();
  std::ifstream file(MOLAN_DOCS_DIR "/帮助.md");
  const std::string document{std::istreambuf_iterator<char>(file), {}};
  const struct {
    std::string text;
    std::vector<std::string_view> tags;
  } cases[] = {
      {"a . b", {"x", "x", "x", "x", "x"}},
      {"a，b", {"x", "x", "x"}},
      {"K字节", {"x", "n"}},
      {"1", {"x"}},
      {"中a文", {"ns", "eng", "n"}},
      {"我用a和b", {"r", "p", "eng", "c", "eng"}},
      {"在.后", {"p", "m", "t"}},
      {"第1个", {"m", "m", "m"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NE(document.find(c.text), std::string::npos) << "not in the document";
    std::vector<std::string_view> tags;
    segmenter(m).cut(c.text, [&](const token& t) { tags.push_back(m.tag_name(t.tag)); });
    EXPECT_EQ(tags, c.tags);
  }
}

}  // namespace
}  // namespace molan
