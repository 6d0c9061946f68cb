// The word cloud: the most frequent words of the ranked table, each sized by its count and
// laid out without overlap from the centre outwards, drawn with QPainter so that a window
// and a file show the same picture.
//
// The layout is a pure function of the rows and the options: the same input always gives
// the same picture. Font sizes follow the square root of the count between the smallest
// and the largest size; then all sizes are scaled together so that the words fill about the
// same share of the frame however many they are, and a word that finds no room is tried
// smaller before it is left out. Words whose
// characters the font lacks are left out and named, never drawn as empty boxes.
// Laying out and painting need a QGuiApplication (the offscreen platform will do).
#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <span>
#include <string>
#include <vector>

#include "analysis/ranking.h"

namespace molan {

// How the cloud is drawn.
struct cloud_options {
  int top = 200;                // at most this many words, 10 to 2,000
  QSize size{1200, 800};        // the picture in logical pixels (a PNG has twice as many)
  int min_font_px = 12;         // the font size of the least frequent word, before fitting
  int max_font_px = 96;         // the font size of the most frequent word, before fitting
  double vertical_share = 0.0;  // about this share of the words is turned upright, 0 to 1
  std::string palette = "ink";  // one of palettes()
};

// One word in the cloud.
struct placed_word {
  std::size_t row = 0;    // its index in the rows laid out
  QString text;           // the word
  int font_px = 0;        // its font size in pixels
  bool vertical = false;  // turned 90° clockwise, reading downwards
  QPointF origin;         // the start of its baseline, about which it is turned
  QRectF box;             // the bounds of its ink on the picture
  QColor colour;
};

// A word among the top ones that is not in the cloud, and why.
struct left_out_word {
  std::size_t row = 0;
  std::string word;
  std::string reason;  // "the font lacks a character" or "no room"
};

// A laid-out cloud, ready to paint.
struct cloud_layout {
  QSize size;
  QColor background = Qt::white;
  std::vector<placed_word> words;       // largest first
  std::vector<left_out_word> left_out;  // in row order
};

// Lays out the first options.top rows whose words the font can draw, in row order (most
// frequent first). Blank words are passed over. Throws picture_error for options out of
// range, an unknown palette or a missing font.
cloud_layout layout_cloud(std::span<const ranked_row> rows, const cloud_options& options);

// Paints layout onto painter, whose device is layout.size logical pixels.
void paint_cloud(QPainter& painter, const cloud_layout& layout);

}  // namespace molan
