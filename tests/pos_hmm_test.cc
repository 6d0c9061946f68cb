// The part-of-speech HMM's remembered runs against a new search of each run.
#include "segmenter/pos_hmm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "installed_model.h"
#include "test_support.h"

namespace molan {
namespace {

std::vector<state_id> best_states(pos_hmm& hmm, std::string_view run) {
  std::vector<state_id> states;
  hmm.best_states(run, [&](state_id s) { states.push_back(s); });
  return states;
}

TEST(PosHmm, RememberedRunsGiveTheStatesOfANewSearch) {
  // Runs of 1 to 9 ideographs (the longer ones are never remembered), common and rare ones
  // mixed, each asked for three times in a random order: enough short runs that some find
  // both places of their hash taken, so that the table drops runs and meets them again.
  const std::vector<std::string> hans = {"的", "我", "国", "人", "民", "龘", "鬱", "齉",
                                         "一", "乙", "说", "来", "张", "王", "雨", "山"};
  std::mt19937 random(15);
  std::vector<std::string> runs(4000);
  for (std::string& run : runs) {
    for (std::size_t k = 1 + random() % 9; k > 0; --k) run += hans[random() % hans.size()];
  }
  std::vector<std::size_t> order;
  for (int pass = 0; pass < 3; ++pass) {
    for (std::size_t r = 0; r < runs.size(); ++r) order.push_back(r);
  }
  std::shuffle(order.begin(), order.end(), random);

  std::vector<std::vector<state_id>> expected;
  for (const std::string& run : runs) {
    pos_hmm fresh(testing::installed_model());
    expected.push_back(best_states(fresh, run));
    ASSERT_EQ(expected.back().size(), run.size() / 3);
  }
  // The whole table, and the smallest, sized for no text, in which most runs are dropped.
  for (const std::size_t text_bytes : {pos_hmm::whole_table, std::size_t{0}}) {
    pos_hmm hmm(testing::installed_model(), pos_hmm::instructions::widest, text_bytes);
    for (const std::size_t r : order) {
      ASSERT_EQ(best_states(hmm, runs[r]), expected[r]) << runs[r] << " " << text_bytes;
    }
  }
}

TEST(PosHmm, PlainInstructionsGiveTheStatesOfTheWidest) {
  // Long runs of common characters, of characters that may take any state (after which many
  // states are live) and of both mixed, so that every way of trying the states is taken.
  const std::vector<std::string> hans = {"的", "我", "国", "人", "民", "龘", "鬱", "齉", "一",
                                         "乙", "说", "来", "张", "王", "雨", "山", "靐", "爩"};
  std::mt19937 random(15);
  pos_hmm widest(testing::installed_model());
  pos_hmm plain(testing::installed_model(), pos_hmm::instructions::plain);
  for (int r = 0; r < 300; ++r) {
    const std::size_t kinds = r % 3 == 0 ? 10 : hans.size();
    std::string run;
    for (std::size_t k = 8 + random() % 60; k > 0; --k) run += hans[random() % kinds];
    ASSERT_EQ(best_states(plain, run), best_states(widest, run)) << run;
  }
  // Runs of any ideographs of the model's range: characters with few states and with many
  // (more than are picked at once), from every part of the model's tables.
  for (int r = 0; r < 300; ++r) {
    std::string run;
    for (std::size_t k = 1 + random() % 40; k > 0; --k) {
      const char32_t c = model_format::first_han +
                         random() % (model_format::last_han - model_format::first_han + 1);
      run += testing::utf8_of(c);
    }
    ASSERT_EQ(best_states(plain, run), best_states(widest, run)) << run;
  }
}

}  // namespace
}  // namespace molan
