/*
 * Builds a horizontal bar chart from the first rows of a ranked table and paints it at a given
 * size. make_bar_chart checks the options and turns the shown rows, in reverse, into bar values
 * and category labels. It attaches a category axis on the left and a value axis at the bottom,
 * whose range is rounded up to whole steps from round_step. bar_chart_size derives the picture's
 * height from the bar count, and the caller hands that size to paint_bar_chart, which lends the
 * chart to a temporary scene only while rendering.
 */
#include "pictures/bar_chart.h"

#include <fmt/format.h>

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QValueAxis>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "pictures/palettes.h"
#include "pictures/picture_font.h"

namespace molan {
namespace {

// Together with frame_px this sets the height in bar_chart_size, so changing it changes every
// chart's size.
constexpr int bar_px = 26;     // the height each bar takes
constexpr int frame_px = 110;  // the title, the value axis and the margins

// Rejects options before anything is built; find_palette is called only for its throw on an
// unknown name.
void check_options(const chart_options& o) {
  if (o.top < 1 || o.top > 200) {
    throw picture_error(fmt::format("picture error: the chart's top {} is not 1 to 200", o.top));
  }
  if (o.width < 300 || o.width > 8000) {
    throw picture_error(fmt::format("picture error: the width {} is not 300 to 8000", o.width));
  }
  find_palette(o.palette);
}

// The share of row in percent, from its share text such as "12.50000000%".
double share_percent(const ranked_row& row) {
  // Parses a leading number with from_chars and requires the rest to be exactly "%":
  // "12.50000000%" gives 12.5, while an empty share, "12.5" or "12.5 %" throws.
  double value = 0;
  const char* begin = row.share.data();
  const char* end = begin + row.share.size();
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop == begin || std::string_view(stop, end - stop) != "%") {
    throw picture_error(fmt::format("picture error: the row '{}' has no share to draw ('{}')",
                                    row.word, row.share));
  }
  return value;
}

// A round step (1, 2 or 5 times a power of ten) that cuts 0..top into 5 to 10 parts.
double round_step(double top) {
  // Picks the largest of 5, 2 or 1 times the power of ten at or below top / 5. For top 112: raw is
  // 22.4 and power is 10; 50 is above 22.4 but 20 is not, so the step is 20. top is always above 0
  // here, so log10 has a defined result.
  const double raw = top / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {5.0, 2.0}) {
    if (m * power <= raw) return m * power;
  }
  return power;
}

}  // namespace

QSize bar_chart_size(int bars, const chart_options& options) {
  // At least one bar's height, so an empty table still gets a frame: 30 bars give 110 + 26 · 30 =
  // 890 pixels.
  return {options.width, frame_px + bar_px * std::max(bars, 1)};
}

std::unique_ptr<QChart> make_bar_chart(std::span<const ranked_row> rows,
                                       const chart_options& options) {
  check_options(options);
  const palette& colours = find_palette(options.palette);
  // options.top is at least 1 after check_options, and a table shorter than top shows all its
  // rows.
  const auto shown = rows.first(std::min(rows.size(), static_cast<std::size_t>(options.top)));

  // Categories run from the bottom up, so the most frequent row comes last.
  QList<qreal> values;
  QStringList labels;
  // Iterated in reverse because the category axis lists its first label at the bottom; the series
  // values and the labels must stay in the same order.
  for (auto row = shown.rbegin(); row != shown.rend(); ++row) {
    values << (options.shares ? share_percent(*row) : static_cast<double>(row->count));
    labels << QString::fromStdString(fmt::format("{} ({})", row->word, row->cixing));
  }
  // Stays 0 for an empty table, which makes the axis fall back to 0..1 below.
  const double largest = values.empty() ? 0 : *std::max_element(values.begin(), values.end());

  // Each chart object has its owner from the moment it is made.
  auto chart = std::make_unique<QChart>();
  auto* series = new QHorizontalBarSeries;
  chart->addSeries(series);
  auto* bars = new QBarSet(options.shares ? QStringLiteral("词频占比") : QStringLiteral("数量"));
  series->append(bars);
  // The values are added after the set joins the series, and its colour is the palette's first
  // entry.
  bars->append(values);
  bars->setColor(QColor::fromRgb(colours.colours[0]));
  bars->setBorderColor(Qt::transparent);
  bars->setLabelColor(QColor(0x33, 0x33, 0x33));
  bars->setLabelFont(picture_font(12));
  series->setBarWidth(0.75);
  series->setLabelsVisible(true);
  series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
  series->setLabelsFormat(options.shares ? QStringLiteral("@value%") : QStringLiteral("@value"));
  // Four significant digits for shares; 15 keeps large whole counts in full digits instead of an
  // exponent form.
  series->setLabelsPrecision(options.shares ? 4 : 15);

  chart->setTitle(QString::fromStdString(
      fmt::format("前 {} 个词语的{}", shown.size(), options.shares ? "词频占比" : "数量")));
  chart->setTitleFont(picture_font(18));
  chart->legend()->hide();
  chart->setBackgroundBrush(Qt::white);
  chart->setBackgroundRoundness(0);

  auto* words = new QBarCategoryAxis;
  chart->addAxis(words, Qt::AlignLeft);
  words->append(labels);
  words->setLabelsFont(picture_font(13));
  words->setGridLineVisible(false);
  series->attachAxis(words);

  auto* scale = new QValueAxis;
  chart->addAxis(scale, Qt::AlignBottom);
  // Room beyond the longest bar for its label, up to a round number.
  const double top = largest > 0 ? largest * 1.12 : 1;
  // The 12% headroom feeds round_step: a largest bar of 100 gives top 112, step 20 and an axis of
  // 0 to 120.
  const double step = round_step(top);
  scale->setTickType(QValueAxis::TicksDynamic);
  scale->setTickAnchor(0);
  scale->setTickInterval(step);
  // Rounding up to a whole number of steps, with the tick anchor at 0, makes the last tick land on
  // the axis end.
  scale->setRange(0, std::ceil(top / step) * step);
  // Counts are whole numbers, so the tick labels use an integer format.
  scale->setLabelFormat(options.shares ? QStringLiteral("%.2f%%") : QStringLiteral("%d"));
  scale->setLabelsFont(picture_font(12));
  series->attachAxis(scale);
  return chart;
}

// The size should be the one from bar_chart_size for the same number of bars, or bars get squeezed
// or spread.
void paint_bar_chart(QPainter& painter, QChart& chart, QSize size) {
  QGraphicsScene scene;
  // The scene is local, so the chart is lent to it only for this call.
  scene.addItem(&chart);
  // The chart fills the whole frame, and the scene rectangle and render rectangles match it, so
  // nothing is scaled.
  chart.setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
  const QRectF frame(QPointF(0, 0), QSizeF(size));
  scene.setSceneRect(frame);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  scene.render(&painter, frame, frame);
  // Taking the chart out before the scene is destroyed keeps the scene from deleting an item the
  // caller's unique_ptr still owns.
  scene.removeItem(&chart);
}

}  // namespace molan
