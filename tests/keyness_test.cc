// Keyword figures against the textbook formulas computed apart, in Python with the math module
// only (keyness_reference.py), for a table of small cases and for two real texts; the order,
// the filter and the table.
#include "analysis/keyness.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>

#include "analysis/frequency_analysis.h"
#include "test_support.h"

namespace molan {
namespace {

struct figures {
  double g2, p, ratio;
};

// What keyness_reference.py gives for each (a, c, b, d).
std::vector<figures> reference_figures(const std::vector<std::array<std::int64_t, 4>>& cases) {
  // The scratch directory holds the cases file and removes it when the function returns, after the
  // script has read it.
  testing::scratch_dir dir;
  std::string input;
  // One line per case, as the four integers a c b d separated by spaces, the order the script
  // reads them in.
  for (const auto& [a, c, b, d] : cases) input += fmt::format("{} {} {} {}\n", a, c, b, d);
  const auto file = dir.write("cases", input);
  const auto result =
      testing::run_command("/usr/bin/python3 " MOLAN_TEST_SOURCE_DIR "/keyness_reference.py < " +
                           testing::shell_quote(file.string()));
  // EXPECT rather than ASSERT, since gtest's ASSERT macros can only return from a function
  // returning void; callers ASSERT the size before indexing.
  EXPECT_EQ(result.exit_code, 0);
  std::istringstream lines(result.output);
  std::vector<figures> out;
  // Reads G², p and ratio triples until extraction fails, so short or garbled output ends the list
  // early and the size check below catches it.
  for (figures f; lines >> f.g2 >> f.p >> f.ratio;) out.push_back(f);
  EXPECT_EQ(out.size(), cases.size());
  return out;
}

// Whether x is y within relative tolerance, or absolute near 0. Python's plain formula loses
// about 1e-16 × the total per large cell, so the tolerance follows the totals.
void expect_near(double x, double y, double tolerance) {
  // The bound is tolerance × max(1, |y|): for y = 200 and 1e-9 it allows 2e-7, and for y = 0.001
  // it allows 1e-9.
  EXPECT_LE(std::abs(x - y), tolerance * std::max(1.0, std::abs(y))) << x << " against " << y;
}

TEST(Keyness, SmallCasesAgreeWithThePlainFormulas) {
  // Each case is a of c in the target against b of d in the reference, as the trace below prints
  // it, with a zero on either side, equal proportions, counts equal to their totals and totals up
  // to 1e8.
  const std::vector<std::array<std::int64_t, 4>> cases = {
      {10, 1000, 2, 2000},
      {0, 100, 5, 100},
      {5, 100, 0, 100},
      {3, 10, 3, 10},
      {7, 7, 0, 3},
      {7, 7, 3, 3},
      {1, 1, 1, 2},
      {0, 5, 1, 1},
      {1, 2, 0, 1},
      {50, 60, 1, 4000},
      {123, 100000000, 45, 50000000},
      {1, 3000000, 1, 3000000},
      {0, 1000000, 1, 10},
  };
  const auto expected = reference_figures(cases);
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [a, c, b, d] = cases[i];
    SCOPED_TRACE(fmt::format("{} of {} against {} of {}", a, c, b, d));
    const double g2 = log_likelihood(a, c, b, d);
    expect_near(g2, expected[i].g2, 1e-9);
    expect_near(chi_square_p(g2), expected[i].p, 1e-9);
    // The log ratio is held to 1e-12, tighter than G² and p.
    expect_near(log_ratio(a, c, b, d), expected[i].ratio, 1e-12);
  }
  // Equal proportions, 3 of 10 on both sides, must give exactly 0, not merely near it.
  EXPECT_EQ(log_likelihood(3, 10, 3, 10), 0);
  EXPECT_EQ(chi_square_p(0), 1);
  // The critical values of the chi-square distribution with one degree of freedom.
  EXPECT_NEAR(chi_square_p(3.841458820694124), 0.05, 1e-12);
  // The 0.05 and 0.001 points test chi_square_p against known values, independently of the script.
  EXPECT_NEAR(chi_square_p(10.827566170662733), 0.001, 1e-12);
}

// frequency_analysis takes a shared pointer; the static loads the model once per test program, and
// both analyses share it.
std::shared_ptr<const model> shared_model() {
  static const auto m = std::make_shared<const model>(model::load(model::default_path()));
  return m;
}

TEST(Keyness, TwoRealTextsAgreeWithThePlainFormulas) {
  testing::scratch_dir dir;
  frequency_analysis target(shared_model(), {2}), reference(shared_model(), {2});
  target.add_texts({{dir.write("t.txt", testing::chinese_manual_pages("man1", 200000)), "utf-8"}});
  reference.add_texts(
      {{dir.write("r.txt", testing::chinese_manual_pages("man5 man8", 300000)), "utf-8"}});
  // compare_counts must give one row per word found on either side, which the map below checks.
  const auto rows = compare_counts(target.counts(), reference.counts());

  // Every entry of either side once, with its counts.
  absl::flat_hash_map<tagged_word, std::pair<std::int64_t, std::int64_t>> counts;
  // A word missing from one side keeps 0 for that side from the value-initialized pair.
  for (const word_count& e : target.counts().entries()) counts[e.word].first = e.count;
  for (const word_count& e : reference.counts().entries()) counts[e.word].second = e.count;
  ASSERT_EQ(rows.size(), counts.size());
  // The kept totals are the c and d of every case, and the per-million figures below divide by
  // them too.
  const std::int64_t c = target.kept_total(), d = reference.kept_total();
  std::vector<std::array<std::int64_t, 4>> cases;
  for (const keyness_row& row : rows) {
    // at() throws for a row whose word neither side counted.
    ASSERT_EQ(counts.at(row.word), std::make_pair(row.target_count, row.reference_count));
    cases.push_back({row.target_count, c, row.reference_count, d});
  }
  const auto expected = reference_figures(cases);
  ASSERT_EQ(expected.size(), rows.size());
  std::size_t over = 0, under = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const keyness_row& row = rows[i];
    SCOPED_TRACE(std::string(row.word.word) + "/" + std::string(row.word.cixing));
    // Looser than the small cases' 1e-9, as these totals are far larger.
    expect_near(row.log_likelihood, expected[i].g2, 1e-7);
    expect_near(row.p_value, expected[i].p, 1e-7);
    expect_near(row.log_ratio, expected[i].ratio, 1e-12);
    // Per million is count × 1e6 / total: 5 of 100 gives 50000, as in the table test.
    EXPECT_DOUBLE_EQ(row.target_per_million, row.target_count * 1e6 / static_cast<double>(c));
    EXPECT_DOUBLE_EQ(row.reference_per_million, row.reference_count * 1e6 / static_cast<double>(d));
    if (i > 0) {
      // Rows come sorted by G², highest first.
      EXPECT_GE(rows[i - 1].log_likelihood, row.log_likelihood);
    }
    const double difference = row.target_per_million - row.reference_per_million;
    // Use follows the sign of the per-million difference, with equal rates even.
    EXPECT_EQ(row.use, difference > 0   ? keyness_use::overused
                       : difference < 0 ? keyness_use::underused
                                        : keyness_use::even);
    over += row.use == keyness_use::overused;
    under += row.use == keyness_use::underused;
  }
  // Both directions must occur often, and the strongest G² must be large, or the two texts would
  // prove little.
  EXPECT_GT(over, 100u);
  EXPECT_GT(under, 100u);
  EXPECT_GT(rows.front().log_likelihood, 50);
}

// Entries keep the order given, which decides the order of ties in compare_counts.
word_counts counts_of(std::initializer_list<std::pair<tagged_word, std::int64_t>> entries) {
  word_counts counts;
  for (const auto& [word, n] : entries) counts.add(word, n);
  return counts;
}

// Equal G²s keep the order of first occurrence: the target's entries, then the reference's.
TEST(Keyness, OrderFilterAndTable) {
  // Both sides total 100 (2+5+2+91 and 2+92+2+2+2), so per million is count × 10000.
  const word_counts target =
      counts_of({{{"甲", "n"}, 2}, {{"乙", "n"}, 5}, {{"丙", "n"}, 2}, {{"的", "uj"}, 91}});
  const word_counts reference = counts_of(
      {{{"丁", "n"}, 2}, {{"的", "uj"}, 92}, {{"丙", "n"}, 2}, {{"甲", "n"}, 2}, {{"戊", "v"}, 2}});
  const auto rows = compare_counts(target, reference);
  std::vector<std::string> order;
  for (const keyness_row& row : rows) order.emplace_back(row.word.word);
  // 乙 (5 against 0) first; 丁 and 戊 (0 against 2) tie, as do 甲 and 丙 (2 against 2).
  EXPECT_EQ(order, (std::vector<std::string>{"乙", "丁", "戊", "的", "甲", "丙"}));

  EXPECT_EQ(filter_keywords(rows, {.below_p = 0.05}).size(), 1u);
  EXPECT_EQ(filter_keywords(rows, {.below_p = 0.0001}).size(), 0u);
  // Four rows have a target count of at least 2: 甲, 乙, 丙 and 的.
  EXPECT_EQ(filter_keywords(rows, {.min_target_count = 2}).size(), 4u);
  // Only 甲, 丙 and 的 occur on both sides.
  EXPECT_EQ(filter_keywords(rows, {.min_target_count = 1, .min_reference_count = 1}).size(), 3u);
  // The default filter keeps every row.
  EXPECT_EQ(filter_keywords(rows, {}).size(), rows.size());

  const auto table = keyness_table(std::span(rows).first(2));
  std::vector<std::vector<std::string>> text;
  for (const export_row& row : table) {
    auto& cells = text.emplace_back();
    // cell_text renders counts as integers, per million and log ratio with two decimals and p with
    // six.
    for (const export_cell& cell : row) cells.push_back(cell_text(cell));
  }
  const auto& first = rows[0];
  EXPECT_EQ(
      text,
      (std::vector<std::vector<std::string>>{
          {"词语", "词性", "目标数量", "参照数量", "目标每百万", "参照每百万", "对数似然", "p值",
           "对数比"},
          {"乙", "n", "5", "0", "50000.00", "0.00", fmt::format("{:.2f}", first.log_likelihood),
           fmt::format("{:.6f}", first.p_value), "3.32"},
          {"丁", "n", "0", "2", "0.00", "20000.00", fmt::format("{:.2f}", rows[1].log_likelihood),
           fmt::format("{:.6f}", rows[1].p_value), "-2.00"}}));
}

TEST(Keyness, AnEmptySideIsAnError) {
  const word_counts some = counts_of({{{"甲", "n"}, 2}}), none;
  EXPECT_THROW(
      try { compare_counts(some, none); } catch (const keyness_error& e) {
        EXPECT_STREQ(e.what(), "nothing to compare: the reference counts no word");
        throw;
      },
      keyness_error);
  // An empty target throws too; its message is not checked here.
  EXPECT_THROW(compare_counts(none, some), keyness_error);
}

}  // namespace
}  // namespace molan
