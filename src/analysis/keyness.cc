/*
 * Builds one keyness_row per word of either count and sorts the rows by G². compare_counts uses a
 * hash map from word to row index, so a word the reference shares with the target fills in the
 * target's row instead of adding a second one. Each row's statistics come from the same four
 * numbers: its two counts a and b and the kept totals c and d. filter_keywords and keyness_table
 * then work on the sorted rows.
 */
#include "analysis/keyness.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "absl/container/flat_hash_map.h"

namespace molan {
namespace {

// O ln(O / E) for a cell whose observed count o exceeds its expectation by difference
// (o - E), written as o ln(1 + difference / E) so that cells with large, nearly equal O
// and E keep their precision; 0 when o is 0.
double cell_term(double o, double expected, double difference) {
  // The o == 0 test gives such a cell 0, the limit of o ln o. Without it an empty cell would give
  // log1p(-1), which is -inf, and 0 times -inf would make the sum NaN.
  return o == 0 ? 0 : o * std::log1p(difference / expected);
}

double per_million(std::int64_t count, std::int64_t total) {
  return static_cast<double>(count) * 1e6 / static_cast<double>(total);
}

keyness_use use_of(std::int64_t a, std::int64_t c, std::int64_t b, std::int64_t d) {
  // Compares a/c with b/d by cross-multiplying in 128 bits, so the result is exact and needs no
  // division. For a=2, c=10, b=1, d=5 both products are 10, so the entry is even.
  const __int128 target = static_cast<__int128>(a) * d, reference = static_cast<__int128>(b) * c;
  if (target == reference) return keyness_use::even;
  return target > reference ? keyness_use::overused : keyness_use::underused;
}

}  // namespace

double log_likelihood(std::int64_t a, std::int64_t c, std::int64_t b, std::int64_t d) {
  const double n = static_cast<double>(c) + static_cast<double>(d);
  // entry is the row margin a + b, and others is N minus it, the margin of the other words.
  const double entry = static_cast<double>(a + b), others = n - entry;
  // Every cell's O - E is ±(ad - bc) / N; taken from the exact product, not from O and E.
  const double difference =
      static_cast<double>(static_cast<__int128>(a) * d - static_cast<__int128>(b) * c) / n;
  // Each expectation is a column total times a row margin over N. The signs follow the cells: O -
  // E is +(ad - bc)/N for a and d - b, and the negative for b and c - a.
  const double sum = cell_term(static_cast<double>(a), c * entry / n, difference) +
                     cell_term(static_cast<double>(b), d * entry / n, -difference) +
                     cell_term(static_cast<double>(c - a), c * others / n, -difference) +
                     cell_term(static_cast<double>(d - b), d * others / n, difference);
  // Rounding can leave a sum just below 0 when the frequencies are equal. The clamp keeps G²
  // non-negative, so the square root in chi_square_p stays defined.
  return std::max(0.0, 2 * sum);
}

// For one degree of freedom, P(χ² > x) is erfc(√(x/2)). A G² of 3.84 gives √1.92 ≈ 1.386, and erfc
// of that is about 0.05.
double chi_square_p(double g2) { return std::erfc(std::sqrt(g2 / 2)); }

double log_ratio(std::int64_t a, std::int64_t c, std::int64_t b, std::int64_t d) {
  // For a=0, c=100, b=4, d=100 the ratio is (0.5/100)/(4/100) = 0.125, so the log ratio is -3.
  const double target = a == 0 ? 0.5 : static_cast<double>(a);
  const double reference = b == 0 ? 0.5 : static_cast<double>(b);
  return std::log2((target / static_cast<double>(c)) / (reference / static_cast<double>(d)));
}

std::vector<keyness_row> compare_counts(const word_counts& target, const word_counts& reference) {
  const std::int64_t c = target.kept_total(), d = reference.kept_total();
  // Both checks come before any division by c or d.
  if (c == 0) throw keyness_error("nothing to compare: the target counts no word");
  if (d == 0) throw keyness_error("nothing to compare: the reference counts no word");

  std::vector<keyness_row> rows;
  rows.reserve(target.size() + reference.size());
  absl::flat_hash_map<tagged_word, std::size_t> row_of;
  for (const word_count& entry : target.entries()) {
    row_of.emplace(entry.word, rows.size());
    rows.push_back({.word = entry.word, .target_count = entry.count});
  }
  for (const word_count& entry : reference.entries()) {
    const auto [it, added] = row_of.emplace(entry.word, rows.size());
    if (added) rows.push_back({.word = entry.word});
    rows[it->second].reference_count = entry.count;
  }
  for (keyness_row& row : rows) {
    const std::int64_t a = row.target_count, b = row.reference_count;
    row.target_per_million = per_million(a, c);
    row.reference_per_million = per_million(b, d);
    row.log_likelihood = log_likelihood(a, c, b, d);
    row.p_value = chi_square_p(row.log_likelihood);
    row.log_ratio = log_ratio(a, c, b, d);
    row.use = use_of(a, c, b, d);
  }
  // A stable sort keeps ties in insertion order: the target's entries first, then the words only
  // the reference has.
  std::stable_sort(rows.begin(), rows.end(), [](const keyness_row& x, const keyness_row& y) {
    return x.log_likelihood > y.log_likelihood;
  });
  return rows;
}

std::vector<keyness_row> filter_keywords(std::span<const keyness_row> rows,
                                         const keyness_filter& filter) {
  std::vector<keyness_row> kept;
  // With no below_p set, every p-value passes, and only the count minimums filter the rows.
  std::copy_if(rows.begin(), rows.end(), std::back_inserter(kept), [&](const keyness_row& row) {
    return (!filter.below_p || row.p_value < *filter.below_p) &&
           row.target_count >= filter.min_target_count &&
           row.reference_count >= filter.min_reference_count;
  });
  return kept;
}

std::vector<export_row> keyness_table(std::span<const keyness_row> rows) {
  std::vector<export_row> table;
  table.reserve(rows.size() + 1);
  // The header row goes first, so row i of rows becomes row i + 1 of the table.
  table.emplace_back(std::begin(keyness_header), std::end(keyness_header));
  for (const keyness_row& row : rows) {
    table.push_back({row.word.word, row.word.cixing, row.target_count, row.reference_count,
                     fixed_decimal{row.target_per_million, 2},
                     fixed_decimal{row.reference_per_million, 2},
                     fixed_decimal{row.log_likelihood, 2}, fixed_decimal{row.p_value, 6},
                     fixed_decimal{row.log_ratio, 2}});
  }
  return table;
}

}  // namespace molan
