// Building, loading and checking the segmenter's model file.
#include "segmenter/model.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "segmenter/model_builder.h"
#include "test_support.h"

namespace molan {
namespace {

TEST(Model, RoundTrip) {
  const std::string dictionary = "北京 30 ns\n北京大学 10 nt\n京 0 ng\n北京 20 ns\n";
  const model m = model::from_bytes(build_model(dictionary, testing::small_hmm_tables()));

  const double log_total = std::log(60.0);  // every line counts towards the total
  const std::uint32_t beijing = m.trie().find("北京");
  ASSERT_NE(beijing, double_array::no_word);
  EXPECT_EQ(m.tag_name(m.word(beijing).tag), "ns");
  EXPECT_EQ(m.word(beijing).log_frequency, std::log(20.0) - log_total);  // the later line
  const std::uint32_t jing = m.trie().find("京");
  ASSERT_NE(jing, double_array::no_word);
  EXPECT_FALSE(m.word(jing).in_route);
  EXPECT_EQ(m.trie().find("北"), double_array::no_word);
  EXPECT_EQ(m.trie().find("北京大"), double_array::no_word);
  EXPECT_NE(m.trie().find("北京大学"), double_array::no_word);
  EXPECT_EQ(m.unknown_log_frequency(), -log_total);
  EXPECT_EQ(m.tag_name(m.tag_eng()), "eng");

  const auto& hmm = m.hmm();
  EXPECT_EQ(hmm.states[0].position, 'B');
  EXPECT_EQ(m.tag_name(hmm.states[0].tag), "t00");
  EXPECT_EQ(hmm.start[0], -1.0);
  EXPECT_EQ(hmm.trans[0 * 256 + 64], -0.5);
  EXPECT_EQ(hmm.trans[1], -INFINITY);
  const auto& yi = hmm.han_chars[0];  // U+4E00
  ASSERT_EQ(yi.states_count, 2);
  EXPECT_EQ(hmm.char_states[yi.states_begin], 0);  // sorted by state
  EXPECT_EQ(hmm.char_state_emits[yi.states_begin], -3.0);
  EXPECT_EQ(hmm.char_state_emits[yi.states_begin + 1], -3.14e100);  // no emission listed
}

TEST(Model, RejectsMalformedSources) {
  EXPECT_THROW(build_model("北京 thirty ns\n", testing::small_hmm_tables()), model_error);
  EXPECT_THROW(build_model("北京 30\n", testing::small_hmm_tables()), model_error);
  EXPECT_THROW(build_model("北京 30 ns\n", "state B a\n"), model_error);
}

TEST(Model, RejectsDamagedFiles) {
  const std::string good = build_model("北京 30 ns\n", testing::small_hmm_tables());
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x40;
  std::string other_version = good;
  other_version[8] = 99;
  const struct {
    std::string name, bytes, message;
  } cases[] = {
      {"empty", "", "is truncated"},
      {"truncated", good.substr(0, good.size() - 100), "is truncated or padded"},
      {"padded", good + "x", "is truncated or padded"},
      {"flipped bit", flipped, "checksum mismatch"},
      {"no model", std::string(200, 'x'), "is no model file"},
      {"other version", other_version, "has version 99"},
  };
  testing::scratch_dir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.write(c.name, c.bytes);
    try {
      model::load(path);
      ADD_FAILURE() << "loaded";
    } catch (const model_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(model::load(dir.path() / "missing.model"), model_error);
  EXPECT_THROW(model::load(dir.path()), model_error);
}

TEST(Model, EveryHeaderByteIsChecked) {
  const std::string good = build_model("北京 30 ns\n", testing::small_hmm_tables());
  testing::scratch_dir dir;
  for (std::size_t at = 0; at < sizeof(model_format::header); ++at) {
    SCOPED_TRACE(fmt::format("header byte {}", at));
    std::string flipped = good;
    flipped[at] ^= 0x01;
    const auto path = dir.write("flipped.model", flipped);
    try {
      model::load(path);
      ADD_FAILURE() << "loaded";
    } catch (const model_error& e) {
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
  }
}

TEST(Model, TheInstalledModelLoads) {
  const model m = model::load(model::default_path());
  EXPECT_EQ(m.word_count(), 349045u);  // the dictionary's distinct words
  EXPECT_EQ(m.tag_name(m.word(m.trie().find("的")).tag), "uj");
}

}  // namespace
}  // namespace molan
