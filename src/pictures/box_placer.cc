/*
 * Places boxes on a bit grid, trying each centre cell in a fixed order, nearest the grid's centre
 * first. The constructor sizes the bit rows and sorts every cell once by a whole-number elliptical
 * distance. place looks up where earlier searches for covering sizes ended, tries positions from
 * there with centred_at and is_free, and marks the winner with take. Both is_free and take walk
 * each box row in stretches of at most one 64-bit word, masked by bit_range.
 */
#include "pictures/box_placer.h"

#include <algorithm>
#include <numeric>

namespace molan {
namespace {

// The bits from..to-1 of a 64-bit word (0 <= from < to <= 64).
std::uint64_t bit_range(int from, int to) {
  // Shifting by 64 is undefined, so a range reaching bit 63 uses the full word. For from 3 and to
  // 7, upper is 0x7F and the low mask clears bits 0 to 2, which leaves bits 3 to 6.
  const std::uint64_t upper = to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
  return upper & ~((std::uint64_t{1} << from) - 1);
}

}  // namespace

// Each grid row is rounded up to whole words: 130 columns take 3 words, so up to 62 bits in the
// last word are never used.
box_placer::box_placer(int columns, int rows)
    : columns_(std::max(columns, 1)),
      rows_(std::max(rows, 1)),
      words_per_row_((columns_ + 63) / 64),
      taken_(static_cast<std::size_t>(rows_) * words_per_row_),
      order_(static_cast<std::size_t>(rows_) * columns_) {
  // The elliptical distance of a cell from the centre, scaled to whole numbers:
  // (dx / columns)² + (dy / rows)² times (2 · columns · rows)², with dx, dy in half cells.
  const auto distance = [&](std::uint32_t cell) {
    // Doubling keeps half-cell centres whole. On a 4 × 2 grid, cell 0 has dx −3 and dy −1, giving
    // 9 · 4 + 1 · 16 = 52, while cell 1 gives 4 + 16 = 20, so it comes earlier.
    const std::int64_t dx = 2 * static_cast<std::int64_t>(cell % columns_) + 1 - columns_;
    const std::int64_t dy = 2 * static_cast<std::int64_t>(cell / columns_) + 1 - rows_;
    return dx * dx * rows_ * rows_ + dy * dy * columns_ * columns_;
  };
  std::iota(order_.begin(), order_.end(), 0u);
  // The stable sort breaks equal distances by cell number, so the order, and with it every layout,
  // is the same from run to run.
  std::stable_sort(order_.begin(), order_.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return distance(a) < distance(b); });
}

cell_box box_placer::centred_at(std::uint32_t cell, int width, int height) const {
  const int column = static_cast<int>(cell % columns_);
  const int row = static_cast<int>(cell / columns_);
  // For an even size the box reaches one cell further right or down than left or up: width 4 at
  // column 10 spans columns 9 to 12.
  return {column - (width - 1) / 2, row - (height - 1) / 2, width, height};
}

bool box_placer::is_taken(int column, int row) const {
  const std::uint64_t word = taken_[static_cast<std::size_t>(row) * words_per_row_ + column / 64];
  return (word >> (column % 64)) & 1;
}

// The bounds check comes first because is_taken and the word loop index taken_ without their own
// checks.
bool box_placer::is_free(const cell_box& box) const {
  if (box.left < 0 || box.top < 0 || box.width < 1 || box.height < 1 ||
      box.left + box.width > columns_ || box.top + box.height > rows_) {
    return false;
  }
  // The centre cell first: in the crowded middle it rejects most positions at once.
  if (is_taken(box.left + (box.width - 1) / 2, box.top + (box.height - 1) / 2)) return false;
  const int right = box.left + box.width;
  for (int row = box.top; row < box.top + box.height; ++row) {
    const std::uint64_t* words = &taken_[static_cast<std::size_t>(row) * words_per_row_];
    for (int column = box.left; column < right;) {
      // Each pass stops at the next word boundary. Columns 60 to 129 are checked as bits 60 to 63
      // of word 0, the whole of word 1, then bits 0 and 1 of word 2.
      const int end = std::min(right, (column / 64 + 1) * 64);
      if (words[column / 64] & bit_range(column % 64, end - (column / 64) * 64)) return false;
      column = end;
    }
  }
  return true;
}

// Has no bounds check, so callers pass only boxes that is_free has accepted.
void box_placer::take(const cell_box& box) {
  const int right = box.left + box.width;
  for (int row = box.top; row < box.top + box.height; ++row) {
    std::uint64_t* words = &taken_[static_cast<std::size_t>(row) * words_per_row_];
    for (int column = box.left; column < right;) {
      const int end = std::min(right, (column / 64 + 1) * 64);
      words[column / 64] |= bit_range(column % 64, end - (column / 64) * 64);
      column = end;
    }
  }
}

std::optional<cell_box> box_placer::place(int width, int height) {
  // A box wider or taller than the grid can never fit, so it returns early and records no search
  // end.
  if (width < 1 || height < 1 || width > columns_ || height > rows_) return std::nullopt;
  std::size_t start = 0;
  search_end* same_size = nullptr;
  for (search_end& end : search_ends_) {
    // Only sizes no larger in either dimension can lend their end position, because a larger box
    // centred at the same cell covers the smaller one.
    if (end.width <= width && end.height <= height) start = std::max(start, end.position);
    if (end.width == width && end.height == height) same_size = &end;
  }
  std::size_t position = start;
  std::optional<cell_box> found;
  // When nothing fits, position ends at order_.size(), and that is recorded, so later boxes at
  // least this large return at once.
  for (; position < order_.size(); ++position) {
    const cell_box box = centred_at(order_[position], width, height);
    if (is_free(box)) {
      take(box);
      found = box;
      break;
    }
  }
  // Each size keeps a single entry, updated to the latest end; positions only grow, since a search
  // starts at or after the previous end for that size.
  if (same_size == nullptr) {
    search_ends_.push_back({width, height, position});
  } else {
    same_size->position = position;
  }
  return found;
}

}  // namespace molan
