// Placing boxes on a grid of cells without overlap, each as near the centre as it fits:
// the word cloud's layout engine, free of any font or drawing.
//
// The grid keeps one bit per cell, a row of cells as 64-bit words. Every box is tried at
// the same sequence of centre cells, ordered by their elliptical distance from the grid's
// centre (the ellipse has the grid's proportions), so the picture grows from the middle
// outwards and fills the frame's shape. A box takes the first position in that sequence
// where all its cells are free and inside the grid.
//
// Speed: cells are only ever taken, never freed, so a position where a box did not fit
// stays unusable for every box at least as wide and as tall (placed at the same cell, the
// larger box covers the smaller). The placer remembers, for each box size it has placed,
// the position where the search ended, and starts a new box's search at the furthest such
// position among the sizes it covers. The result is the same as a search from the start.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace molan {

// A rectangle of whole cells: columns [left, left + width), rows [top, top + height).
struct cell_box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const cell_box&, const cell_box&) = default;
};

// A grid of free and taken cells that places boxes from the centre outwards.
class box_placer {
 public:
  // An empty grid of columns × rows cells (each at least 1).
  box_placer(int columns, int rows);

  // Takes and returns the first free place for a box of width × height cells in the
  // centre-outward order, or no value when it fits nowhere.
  std::optional<cell_box> place(int width, int height);

  // True when every cell of box is inside the grid and free.
  bool is_free(const cell_box& box) const;

  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  // Where the search for a box of width × height ended.
  struct search_end {
    int width;
    int height;
    std::size_t position;
  };

  cell_box centred_at(std::uint32_t cell, int width, int height) const;
  bool is_taken(int column, int row) const;
  void take(const cell_box& box);

  int columns_;
  int rows_;
  int words_per_row_;
  std::vector<std::uint64_t> taken_;     // rows_ × words_per_row_, bit c of a row is column c
  std::vector<std::uint32_t> order_;     // cells as row * columns_ + column, centre first
  std::vector<search_end> search_ends_;  // one per box size placed or tried
};

}  // namespace molan
