#include "analysis/ranking.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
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

namespace {

// The indices of entries, sorted by count, largest first, equal counts in entry order.
std::vector<std::uint64_t> ranked_order(const std::vector<word_count>& entries) {
  std::vector<std::uint64_t> order(entries.size());
  const bool counts_fit = std::all_of(entries.begin(), entries.end(), [](const word_count& e) {
    return e.count >= 0 && e.count <= UINT32_MAX;
  });
  if (counts_fit && entries.size() <= UINT32_MAX) {
    // Each entry as one number that sorts in that order: the complement of its count above
    // its index.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      order[i] = (UINT32_MAX - static_cast<std::uint64_t>(entries[i].count)) << 32 | i;
    }
    std::sort(order.begin(), order.end());
    for (std::uint64_t& i : order) i &= UINT32_MAX;
    return order;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
    return entries[a].count != entries[b].count ? entries[a].count > entries[b].count : a < b;
  });
  return order;
}

}  // namespace

std::vector<ranked_row> rank_counts(const word_counts& counts, unsigned threads) {
  const std::vector<word_count>& entries = counts.entries();
  const std::vector<std::uint64_t> order = ranked_order(entries);
  std::vector<ranked_row> rows(entries.size());
  const auto make_rows = [&](std::size_t part, std::size_t parts) {
    for (std::size_t r = rows.size() * part / parts; r < rows.size() * (part + 1) / parts; ++r) {
      const word_count& entry = entries[order[r]];
      rows[r] = {std::string(entry.word.word), std::string(entry.word.cixing), entry.count,
                 format_share(entry.count, counts.kept_total())};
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
