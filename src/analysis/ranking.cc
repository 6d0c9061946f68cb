#include "analysis/ranking.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>
#include <utility>

namespace molan {

std::string format_share(std::int64_t count, std::int64_t total) {
  const double share = static_cast<double>(count) / static_cast<double>(total) * 100;
  // What no count gives (no number, below 0, 10^9 % or more) is left to fmt.
  if (!(share >= 0 && share < 1e9)) return fmt::format("{:.8f}%", share);
  // share * 10^8 is mantissa * 10^8 * 2^exponent exactly; rounded to an integer, ties to
  // even, it gives the digits, as a correctly rounding "%.8f" does.
  int exponent = 0;
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(std::frexp(share, &exponent), 53));
  exponent -= 53;
  const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 100'000'000;
  // Below 10^9, share has exponent < 30, so the exponent here is negative.
  std::uint64_t units = 0;
  if (exponent > -128) {
    const int shift = -exponent;
    const unsigned __int128 whole = scaled >> shift;
    const unsigned __int128 rest = scaled - (whole << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    units = static_cast<std::uint64_t>(whole);
    if (rest > half || (rest == half && (units & 1) != 0)) ++units;
  }
  char text[32];
  char* end = std::to_chars(text, text + sizeof text, units / 100'000'000).ptr;
  *end++ = '.';
  std::uint64_t decimals = units % 100'000'000;
  for (int i = 7; i >= 0; --i) {
    end[i] = static_cast<char>('0' + decimals % 10);
    decimals /= 10;
  }
  end += 8;
  *end++ = '%';
  return std::string(text, end);
}

std::vector<table_row> fencihuizong(std::span<const ranked_row> rows) {
  std::vector<table_row> table;
  table.reserve(rows.size() + 1);
  table.emplace_back(header_row.begin(), header_row.end());
  for (const ranked_row& row : rows) table.push_back({row.word, row.cixing, row.count, row.share});
  return table;
}

std::vector<ranked_row> rank_counts(const word_counts& counts, unsigned threads) {
  // The entries' order, sorted as pairs of count and index, so that no row moves: largest
  // count first, equal counts in entry order.
  const std::vector<word_count>& entries = counts.entries();
  std::vector<std::pair<std::int64_t, std::size_t>> order;
  order.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) order.emplace_back(entries[i].count, i);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<ranked_row> rows(entries.size());
  const auto make_rows = [&](std::size_t part, std::size_t parts) {
    for (std::size_t r = rows.size() * part / parts; r < rows.size() * (part + 1) / parts; ++r) {
      const auto& [count, i] = order[r];
      rows[r] = {std::string(entries[i].word.word), std::string(entries[i].word.cixing), count,
                 format_share(count, counts.kept_total())};
    }
  };
  // Rows are made in parts on the threads; a part of fewer rows is not worth a thread.
  constexpr std::size_t least_part = 4096;
  const std::size_t parts =
      std::clamp<std::size_t>(rows.size() / least_part, 1, std::max(1u, threads));
  {
    std::vector<std::jthread> helpers;
    for (std::size_t part = 1; part < parts; ++part) helpers.emplace_back(make_rows, part, parts);
    make_rows(0, parts);
  }
  return rows;
}

}  // namespace molan
