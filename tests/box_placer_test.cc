// The layout engine of the word cloud: no overlap, nothing outside, and each box as near
// the centre as any free place, checked against a search over every cell.
#include "pictures/box_placer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace molan {
namespace {

// The elliptical distance of a box's centre cell from the grid's centre, as the placer
// orders places: in half cells, scaled by the grid's proportions.
std::int64_t distance(const cell_box& box, int columns, int rows) {
  const std::int64_t dx = 2 * (box.left + (box.width - 1) / 2) + 1 - columns;
  const std::int64_t dy = 2 * (box.top + (box.height - 1) / 2) + 1 - rows;
  return dx * dx * rows * rows + dy * dy * columns * columns;
}

// A plain grid of taken cells with sums over rectangles.
class plain_grid {
 public:
  plain_grid(int columns, int rows) : columns_(columns), rows_(rows), taken_(columns * rows) {}

  void take(const cell_box& box) {
    for (int y = box.top; y < box.top + box.height; ++y) {
      for (int x = box.left; x < box.left + box.width; ++x) ++taken_[y * columns_ + x];
    }
  }
  bool all_once() const {
    return std::all_of(taken_.begin(), taken_.end(), [](int n) { return n <= 1; });
  }
  // The nearest free place for a box of width × height, by a look at every place.
  std::int64_t nearest_free(int width, int height) const {
    std::vector<int> sums((columns_ + 1) * (rows_ + 1));
    const auto sum = [&](int x, int y) -> int& { return sums[y * (columns_ + 1) + x]; };
    for (int y = 0; y < rows_; ++y) {
      for (int x = 0; x < columns_; ++x) {
        sum(x + 1, y + 1) = taken_[y * columns_ + x] + sum(x, y + 1) + sum(x + 1, y) - sum(x, y);
      }
    }
    std::int64_t nearest = -1;
    for (int top = 0; top + height <= rows_; ++top) {
      for (int left = 0; left + width <= columns_; ++left) {
        const int taken = sum(left + width, top + height) - sum(left, top + height) -
                          sum(left + width, top) + sum(left, top);
        const std::int64_t d = distance({left, top, width, height}, columns_, rows_);
        if (taken == 0 && (nearest < 0 || d < nearest)) nearest = d;
      }
    }
    return nearest;
  }

 private:
  int columns_;
  int rows_;
  std::vector<int> taken_;
};

TEST(BoxPlacer, FirstBoxSitsInTheMiddle) {
  box_placer placer(40, 20);
  EXPECT_EQ(placer.place(10, 4), (cell_box{15, 8, 10, 4}));
  EXPECT_FALSE(placer.is_free({15, 8, 10, 4}));
  EXPECT_TRUE(placer.is_free({0, 0, 15, 20}));
  EXPECT_FALSE(placer.is_free({-1, 0, 2, 2}));
  EXPECT_FALSE(placer.is_free({39, 0, 2, 2}));
}

TEST(BoxPlacer, TooLargeOrEmptyBoxesFitNowhere) {
  box_placer placer(30, 10);
  EXPECT_FALSE(placer.place(31, 1));
  EXPECT_FALSE(placer.place(1, 11));
  EXPECT_FALSE(placer.place(0, 3));
  EXPECT_TRUE(placer.place(30, 10));
  EXPECT_FALSE(placer.place(1, 1));
}

// Boxes of many sizes, in decreasing order as the cloud places them, on grids whose width
// crosses 64-bit words: each placed box is free, inside, and no free place for it is nearer
// the centre; a box that was refused had no free place at all.
TEST(BoxPlacer, EachBoxTakesTheNearestFreePlace) {
  for (const auto& [columns, rows] : {std::pair{37, 23}, std::pair{130, 41}}) {
    SCOPED_TRACE(columns);
    std::mt19937 random(7);
    box_placer placer(columns, rows);
    plain_grid plain(columns, rows);
    std::size_t placed = 0;
    for (int i = 0; i < 400; ++i) {
      const int width = 1 + static_cast<int>(random() % (i < 20 ? 16 : 6));
      const int height = 1 + static_cast<int>(random() % (i < 20 ? 6 : 3));
      const std::int64_t nearest_free = plain.nearest_free(width, height);
      const std::optional<cell_box> box = placer.place(width, height);
      if (!box) {
        ASSERT_EQ(nearest_free, -1) << "box " << i << " was refused a free place";
        continue;
      }
      ASSERT_EQ(box->width, width);
      ASSERT_EQ(box->height, height);
      ASSERT_GE(box->left, 0);
      ASSERT_GE(box->top, 0);
      ASSERT_LE(box->left + width, columns);
      ASSERT_LE(box->top + height, rows);
      ASSERT_EQ(distance(*box, columns, rows), nearest_free) << "box " << i;
      plain.take(*box);
      ASSERT_TRUE(plain.all_once()) << "box " << i << " overlaps another";
      ++placed;
    }
    EXPECT_GT(placed, 50u);
  }
}

}  // namespace
}  // namespace molan
