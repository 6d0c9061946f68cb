// Keywords: the entries that one count (the target) uses more or less often than another
// (the reference), by the log-likelihood of Dunning (1993) over the 2×2 table
//
//                 target      reference
//   the entry     a           b
//   other words   c - a       d - b
//
// where c and d are the kept totals: G² = 2 Σ O ln(O / E) over the four cells, E from the
// margins, a cell with O = 0 adding 0; its p-value from the chi-square distribution with one
// degree of freedom; and the log ratio of Hardie (2014): log2((a / c) / (b / d)), with 0.5 in
// place of a count of 0.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "analysis/word_counts.h"
#include "files/export_table.h"

namespace molan {

// A side of a comparison holds no counted word, so no frequency can be compared with it.
class keyness_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the target uses an entry more or less often than the reference, for its size.
enum class keyness_use { overused, underused, even };

// One entry of a comparison.
struct keyness_row {
  tagged_word word;
  std::int64_t target_count = 0, reference_count = 0;
  double target_per_million = 0, reference_per_million = 0;
  double log_likelihood = 0;  // G²
  double p_value = 1;
  double log_ratio = 0;
  keyness_use use = keyness_use::even;
};

// G² of a count a out of target_total against b out of reference_total (both totals above 0).
double log_likelihood(std::int64_t a, std::int64_t target_total, std::int64_t b,
                      std::int64_t reference_total);
// The p-value of G² with one degree of freedom: erfc(sqrt(G² / 2)).
double chi_square_p(double g2);
// log2 of the ratio of the normalised frequencies, a count of 0 taken as 0.5.
double log_ratio(std::int64_t a, std::int64_t target_total, std::int64_t b,
                 std::int64_t reference_total);

// A row for every entry of either count, by G² from the largest; equal G²s keep the order of
// first occurrence, the target's entries first, then those only the reference has. Entries
// are views into the counts. Throws keyness_error naming the side that counted no word.
std::vector<keyness_row> compare_counts(const word_counts& target, const word_counts& reference);

// Which rows to keep: those below a significance level and with at least the counts given.
struct keyness_filter {
  std::optional<double> below_p =
      std::nullopt;  // keep rows whose p-value is below this (0.05, 0.01, …)
  std::int64_t min_target_count = 0;
  std::int64_t min_reference_count = 0;
};

// The rows that filter keeps, in their order.
std::vector<keyness_row> filter_keywords(std::span<const keyness_row> rows,
                                         const keyness_filter& filter);

// The header of the keyword table.
inline constexpr std::string_view keyness_header[] = {"词语",     "词性",       "目标数量",
                                                      "参照数量", "目标每百万", "参照每百万",
                                                      "对数似然", "p值",        "对数比"};

// The header and one row per entry: counts as whole numbers, per-million figures, G² and the
// log ratio with 2 decimals, the p-value with 6. Texts are views into rows.
std::vector<export_row> keyness_table(std::span<const keyness_row> rows);

}  // namespace molan
