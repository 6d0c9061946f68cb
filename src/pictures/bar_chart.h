// The bar chart of the most frequent words (Qt Charts): one horizontal bar per row, the
// most frequent at the top, labelled with the word and its tag, as counts or as shares.
#pragma once

#include <QChart>
#include <QPainter>
#include <QSize>
#include <memory>
#include <span>
#include <string>

#include "analysis/ranking.h"

namespace molan {

// How the chart is drawn.
struct chart_options {
  int top = 30;                 // at most this many bars, 1 to 200
  bool shares = false;          // bars show each word's share of the counted words (词频占比)
  int width = 1000;             // logical pixels, 300 to 8000; the height follows the bars
  std::string palette = "ink";  // one of palettes(); bars take its first colour
};

// The chart of the first options.top rows, for a QChartView or a file. Needs a
// QApplication. Throws picture_error for options out of range, an unknown palette, a
// missing font, or shares asked of rows without a share.
std::unique_ptr<QChart> make_bar_chart(std::span<const ranked_row> rows,
                                       const chart_options& options);

// The size in logical pixels a chart of bars bars is drawn at.
QSize bar_chart_size(int bars, const chart_options& options);

// Paints chart at size onto painter.
void paint_bar_chart(QPainter& painter, QChart& chart, QSize size);

}  // namespace molan
