#include "pictures/word_cloud.h"

#include <fmt/format.h>

#include <QFontMetricsF>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pictures/box_placer.h"
#include "pictures/palettes.h"
#include "pictures/picture_font.h"
#include "pictures/row_filter.h"

namespace molan {
namespace {

constexpr double cell_px = 2.0;       // the side of a layout grid cell
constexpr double filled_share = 0.4;  // how much of the frame the words' boxes cover
constexpr int smallest_font_px = 6;   // no word is drawn smaller

// A word chosen for the cloud, before it is placed.
struct candidate {
  std::size_t row;
  QString text;
  std::int64_t count;
  std::uint64_t hash;
};

// FNV-1a over the word's bytes, mixed by splitmix64: a fixed per-word choice of colour and
// direction that does not depend on the word's neighbours.
std::uint64_t word_hash(std::string_view word) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : word) h = (h ^ c) * 1099511628211ull;
  h += 0x9e3779b97f4a7c15ull;
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
  return h ^ (h >> 31);
}

void check_options(const cloud_options& o) {
  const auto fail = [](std::string what) { throw picture_error("picture error: " + what); };
  if (o.top < 10 || o.top > 2000) fail(fmt::format("the cloud's top {} is not 10 to 2000", o.top));
  if (o.size.width() < 100 || o.size.height() < 100 || o.size.width() > 8000 ||
      o.size.height() > 8000) {
    fail(fmt::format("the size {}×{} is not 100 to 8000 pixels a side", o.size.width(),
                     o.size.height()));
  }
  if (o.min_font_px < smallest_font_px || o.max_font_px < o.min_font_px || o.max_font_px > 1000) {
    fail(fmt::format("the font sizes {} to {} are not {} ≤ smallest ≤ largest ≤ 1000 pixels",
                     o.min_font_px, o.max_font_px, smallest_font_px));
  }
  if (!(o.vertical_share >= 0.0 && o.vertical_share <= 1.0)) {
    fail(fmt::format("the vertical share {} is not 0 to 1", o.vertical_share));
  }
  find_palette(o.palette);
}

// True when the font has a glyph for every character of text.
bool font_has_all(const QRawFont& font, const QString& text) {
  for (char32_t c : text.toUcs4()) {
    if (!font.supportsCharacter(c)) return false;
  }
  return true;
}

// The first top rows the font can draw; the ones it cannot go to left_out.
std::vector<candidate> choose_words(std::span<const ranked_row> rows, int top,
                                    std::vector<left_out_word>& left_out) {
  const QRawFont font = QRawFont::fromFont(picture_font(64));
  std::vector<candidate> chosen;
  for (std::size_t i = 0; i < rows.size() && chosen.size() < static_cast<std::size_t>(top); ++i) {
    if (is_blank_word(rows[i].word)) continue;
    QString text = QString::fromStdString(rows[i].word);
    if (!font_has_all(font, text)) {
      left_out.push_back({i, rows[i].word, "the font lacks a character"});
      continue;
    }
    chosen.push_back({i, std::move(text), rows[i].count, word_hash(rows[i].word)});
  }
  return chosen;
}

// Font sizes by the square root of the count, from min_px for the smallest count to max_px
// for the largest.
std::vector<int> font_sizes(const std::vector<candidate>& words, int min_px, int max_px) {
  std::vector<int> sizes;
  if (words.empty()) return sizes;
  const auto [least, most] =
      std::minmax_element(words.begin(), words.end(),
                          [](const candidate& a, const candidate& b) { return a.count < b.count; });
  const double low = std::sqrt(static_cast<double>(least->count));
  const double high = std::sqrt(static_cast<double>(most->count));
  for (const candidate& w : words) {
    const double t =
        high > low ? (std::sqrt(static_cast<double>(w.count)) - low) / (high - low) : 1.0;
    sizes.push_back(static_cast<int>(std::lround(min_px + t * (max_px - min_px))));
  }
  return sizes;
}

// The room kept on each side of a word's ink at a font size: more along the line, so that
// neighbours in a row never read as one word.
QSizeF padding(int font_px, bool vertical) {
  const QSizeF along_line(1.0 + font_px * 0.1, 1.0 + font_px * 0.04);
  return vertical ? along_line.transposed() : along_line;
}

// The ink bounds of text at font_px about its baseline start, turned when vertical.
QRectF ink_box(const QString& text, int font_px, bool vertical) {
  const QRectF ink = QFontMetricsF(picture_font(font_px)).tightBoundingRect(text);
  return vertical ? QRectF(-ink.bottom(), ink.left(), ink.height(), ink.width()) : ink;
}

// The cells a length of ink needs with its padding on both ends.
int cells_for(double ink_px, double padding_px) {
  return static_cast<int>(std::ceil((ink_px + 2 * padding_px) / cell_px));
}

// One scale for every font size so that the words' padded boxes cover about
// filled_share of the frame, and the largest word stays within a quarter of its height.
double fitting_scale(const std::vector<candidate>& words, const std::vector<int>& sizes,
                     const std::vector<bool>& vertical, QSize frame) {
  double area = 0;
  int largest = 1;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const QRectF ink = ink_box(words[i].text, sizes[i], vertical[i]);
    const QSizeF pad = padding(sizes[i], vertical[i]);
    area += (ink.width() + 2 * pad.width()) * (ink.height() + 2 * pad.height());
    largest = std::max(largest, sizes[i]);
  }
  if (area <= 0) return 1.0;
  const double room = filled_share * frame.width() * frame.height();
  return std::min(std::sqrt(room / area), frame.height() / 4.0 / largest);
}

}  // namespace

cloud_layout layout_cloud(std::span<const ranked_row> rows, const cloud_options& options) {
  check_options(options);
  const palette& colours = find_palette(options.palette);
  cloud_layout layout{options.size, Qt::white, {}, {}};
  const std::vector<candidate> words = choose_words(rows, options.top, layout.left_out);
  std::vector<int> sizes = font_sizes(words, options.min_font_px, options.max_font_px);
  std::vector<bool> vertical;
  for (const candidate& w : words) {
    // The most frequent word always reads across.
    vertical.push_back(!vertical.empty() &&
                       static_cast<double>(w.hash >> 11) * 0x1.0p-53 < options.vertical_share);
  }
  const double scale = fitting_scale(words, sizes, vertical, options.size);
  for (int& size : sizes) {
    size = std::max(smallest_font_px, static_cast<int>(std::lround(size * scale)));
  }

  box_placer placer(static_cast<int>(options.size.width() / cell_px),
                    static_cast<int>(options.size.height() / cell_px));
  for (std::size_t i = 0; i < words.size(); ++i) {
    const candidate& w = words[i];
    bool placed = false;
    for (int px = sizes[i]; px >= smallest_font_px && !placed;
         px = std::min(px - 1, static_cast<int>(px * 0.85))) {
      const QRectF ink = ink_box(w.text, px, vertical[i]);
      const QSizeF pad = padding(px, vertical[i]);
      const std::optional<cell_box> cells =
          placer.place(cells_for(ink.width(), pad.width()), cells_for(ink.height(), pad.height()));
      if (!cells) continue;
      // The ink sits in the middle of its cells.
      const QPointF top_left(cells->left * cell_px + (cells->width * cell_px - ink.width()) / 2,
                             cells->top * cell_px + (cells->height * cell_px - ink.height()) / 2);
      const QRectF box(top_left, ink.size());
      const QColor colour = QColor::fromRgb(colours.colours[w.hash % colours.colours.size()]);
      layout.words.push_back(
          {w.row, w.text, px, vertical[i], top_left - ink.topLeft(), box, colour});
      placed = true;
    }
    if (!placed) layout.left_out.push_back({w.row, rows[w.row].word, "no room"});
  }
  std::sort(layout.left_out.begin(), layout.left_out.end(),
            [](const left_out_word& a, const left_out_word& b) { return a.row < b.row; });
  return layout;
}

void paint_cloud(QPainter& painter, const cloud_layout& layout) {
  painter.fillRect(QRectF(QPointF(0, 0), QSizeF(layout.size)), layout.background);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  for (const placed_word& w : layout.words) {
    painter.setFont(picture_font(w.font_px));
    painter.setPen(w.colour);
    if (w.vertical) {
      painter.save();
      painter.translate(w.origin);
      painter.rotate(90);
      painter.drawText(QPointF(0, 0), w.text);
      painter.restore();
    } else {
      painter.drawText(w.origin, w.text);
    }
  }
}

}  // namespace molan
