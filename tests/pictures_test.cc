// The word cloud and the bar chart as files, read back independently: the SVG's text
// elements and their boxes, the PNG's pixels.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <QTransform>
#include <QXmlStreamReader>
#include <algorithm>
#include <filesystem>
#include <set>

#include "files/atomic_file.h"
#include "pictures/bar_chart.h"
#include "pictures/palettes.h"
#include "pictures/picture_files.h"
#include "pictures/row_filter.h"
#include "pictures/word_cloud.h"
#include "test_support.h"

namespace molan {
namespace {

// Two words whose characters WenQuanYi Micro Hei lacks (CJK Extension A, an emoji).
const std::set<std::string> undrawable = {"㐀山", "笑😀"};

// A ranked table like a real one: words of one to four common characters with counts
// falling as 1/rank, with punctuation, a line feed, Latin words and undrawable words among
// the first rows.
std::vector<ranked_row> sample_rows(std::size_t n) {
  // Common characters from which the random words are built.
  const QString chars = QStringLiteral(
      "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过"
      "子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体"
      "制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内"
      "数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并"
      "提");
  std::vector<ranked_row> rows;
  // Special rows sit at fixed row indices, matched against rows.size() before each row is added,
  // so they are placed among the first 31 rows.
  const std::vector<std::pair<std::size_t, ranked_row>> special = {
      {2, {"。", "x", 0, ""}},        {5, {"\n", "x", 0, ""}},   {8, {"㐀山", "n", 0, ""}},
      {12, {"Python", "eng", 0, ""}}, {16, {"T恤", "n", 0, ""}}, {20, {"笑😀", "x", 0, ""}},
      {30, {"C++", "eng", 0, ""}}};
  std::set<QString> seen;
  // A fixed seed gives the same sample on every run, so layouts and pictures can be compared
  // across calls.
  std::uint32_t state = 12345;
  while (rows.size() < n) {
    ranked_row row;
    const auto at = std::find_if(special.begin(), special.end(),
                                 [&](const auto& s) { return s.first == rows.size(); });
    if (at != special.end()) {
      row = at->second;
    } else {
      QString word;
      const auto next = [&](std::uint32_t below) {
        // A linear congruential step. The result drops the 8 lowest bits, which repeat with short
        // periods in such a generator.
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % below);
      };
      // next(4) is 0 to 3, so words are 1 to 4 characters long.
      for (int length = 1 + next(4); word.size() < length;) word += chars[next(chars.size())];
      // A repeated word is skipped and the loop draws again without adding a row, so every word
      // appears once.
      if (!seen.insert(word).second) continue;
      row = {word.toStdString(), "n", 0, ""};
    }
    // Counts fall as 1/rank: rows 0, 1 and 2 get 100000, 50000 and 33333.
    row.count = static_cast<std::int64_t>(100000 / (rows.size() + 1));
    rows.push_back(row);
  }
  return rows;
}

// One word as the SVG file holds it.
struct svg_word {
  // The text of all runs of the word, joined.
  QString text;
  // The font family of the word's first run.
  QString family;
  QRectF box;  // its ink on the picture, measured in its own font
};

// Reads only a matrix(a,b,c,d,e,f) transform, with six comma-separated numbers, into
// QTransform(m11, m12, m21, m22, dx, dy); no transform, or any other kind, yields the identity.
QTransform parse_transform(QStringView text) {
  static const QRegularExpression matrix(QStringLiteral(R"(matrix\(([^)]*)\))"));
  const QRegularExpressionMatch match = matrix.match(text);
  if (!match.hasMatch()) return {};
  const QStringList v = match.captured(1).split(',');
  return QTransform(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble(),
                    v[4].toDouble(), v[5].toDouble());
}

// Every text drawn into an SVG file with the box of its ink. The file holds a text in runs
// of one script ("IP", "地址") inside one group per drawn text; the runs are joined again.
std::vector<svg_word> read_svg_words(const QByteArray& svg) {
  std::vector<svg_word> words;
  // Each entry is the full transform from a group's coordinates to the picture. It starts with the
  // identity so text outside any group is measured too.
  std::vector<QTransform> groups{QTransform()};
  bool same_text = false;  // the next run continues the last word
  QXmlStreamReader xml(svg);
  while (!xml.atEnd()) {
    xml.readNext();
    // The group's own transform is applied before its parent's, which is how QTransform composes a
    // product under Qt's row-vector convention.
    if (xml.isStartElement() && xml.name() == QStringLiteral("g")) {
      groups.push_back(parse_transform(xml.attributes().value("transform")) * groups.back());
      same_text = false;
    } else if (xml.isEndElement() && xml.name() == QStringLiteral("g")) {
      groups.pop_back();
      same_text = false;
    } else if (xml.isStartElement() && xml.name() == QStringLiteral("text")) {
      const QXmlStreamAttributes a = xml.attributes();
      const QString family = a.value("font-family").toString();
      QFont font(family);
      // font-size is read as a whole number of pixels, matching what setPixelSize takes.
      font.setPixelSize(a.value("font-size").toInt());
      const QPointF origin(a.value("x").toDouble(), a.value("y").toDouble());
      const QString text = xml.readElementText();
      // The ink box is measured with the same family and pixel size at the text's origin, then
      // mapped into picture coordinates, so rotated words get their rotated box.
      const QRectF box =
          groups.back().mapRect(QFontMetricsF(font).tightBoundingRect(text).translated(origin));
      // A later run in the same group joins the last word and widens its box to cover both runs.
      if (same_text) {
        words.back().text += text;
        words.back().box |= box;
      } else {
        words.push_back({text, family, box});
      }
      same_text = true;
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return words;
}

QByteArray cloud_svg(const cloud_layout& layout) {
  return picture_svg(layout.size, QStringLiteral("词云"),
                     [&](QPainter& painter) { paint_cloud(painter, layout); });
}

TEST(WordCloud, SvgHoldsEveryTopWordOnceWithoutOverlap) {
  const struct {
    int top;
    QSize size;
    double vertical_share;
  } cases[] = {{200, {1200, 800}, 0.0}, {300, {800, 800}, 0.3}, {2000, {1600, 1000}, 0.2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top);
    // Rows number top + 50, so enough rows remain after filtering and after the undrawable words
    // are set aside.
    const std::vector<ranked_row> rows = filter_rows(sample_rows(c.top + 50), {});
    std::multiset<QString> expected;
    // Undrawable words do not use up places in the top, so the expected set is the first top
    // drawable words in rank order.
    for (const ranked_row& row : rows) {
      if (expected.size() == static_cast<std::size_t>(c.top)) break;
      if (!undrawable.contains(row.word)) expected.insert(QString::fromStdString(row.word));
    }
    cloud_options options;
    options.top = c.top;
    options.size = c.size;
    options.vertical_share = c.vertical_share;
    const cloud_layout layout = layout_cloud(rows, options);
    // Both undrawable words are among the first 21 rows, so every case must leave out exactly
    // these two.
    ASSERT_EQ(layout.left_out.size(), 2u);
    for (const left_out_word& w : layout.left_out) {
      EXPECT_TRUE(undrawable.contains(w.word)) << w.word;
      EXPECT_EQ(w.reason, "the font lacks a character");
    }

    const std::vector<svg_word> words = read_svg_words(cloud_svg(layout));
    std::multiset<QString> drawn;
    int upright = 0;
    for (const svg_word& w : words) {
      drawn.insert(w.text);
      EXPECT_EQ(w.family, QStringLiteral("WenQuanYi Micro Hei"));
      EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(c.size)).contains(w.box)) << w.text.toStdString();
      // A box more than 1.5 times as tall as it is wide counts as upright. A vertical share of 0
      // must give none; any larger share must give at least one.
      upright += w.box.height() > w.box.width() * 1.5;
    }
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(upright > 0, c.vertical_share > 0);
    for (std::size_t i = 0; i < words.size(); ++i) {
      for (std::size_t j = i + 1; j < words.size(); ++j) {
        const QRectF both = words[i].box.intersected(words[j].box);
        // Boxes may touch: overlaps smaller than 0.01 square pixels are allowed for rounding.
        ASSERT_TRUE(both.isEmpty() || both.width() * both.height() < 0.01)
            << words[i].text.toStdString() << " overlaps " << words[j].text.toStdString();
      }
    }
  }
}

TEST(WordCloud, WordsWithoutRoomAreNamed) {
  const std::vector<ranked_row> rows = filter_rows(sample_rows(600), {});
  cloud_options options;
  options.top = 500;
  options.size = {100, 100};
  const cloud_layout layout = layout_cloud(rows, options);
  std::size_t no_room = 0;
  // A 100×100 picture cannot hold 500 words. Every top word is either placed or named with "no
  // room", and the two undrawable words are outside that count.
  for (const left_out_word& w : layout.left_out) no_room += w.reason == "no room";
  EXPECT_GT(no_room, 0u);
  EXPECT_EQ(layout.words.size() + no_room, 500u);
  for (const placed_word& w : layout.words) {
    EXPECT_TRUE(QRectF(0, 0, 100, 100).contains(w.box)) << w.text.toStdString();
  }
}

TEST(WordCloud, SameRowsAndOptionsGiveTheSamePicture) {
  const std::vector<ranked_row> rows = filter_rows(sample_rows(400), {});
  cloud_options options;
  options.vertical_share = 0.5;
  options.palette = "vivid";
  const QByteArray first = cloud_svg(layout_cloud(rows, options));
  // Same rows and options must give byte-identical SVG; changing only the palette must change it.
  EXPECT_EQ(cloud_svg(layout_cloud(rows, options)), first);
  options.palette = "ocean";
  EXPECT_NE(cloud_svg(layout_cloud(rows, options)), first);
}

TEST(WordCloud, PngHasTwiceTheSizeAndIsNotBlank) {
  const cloud_layout layout = layout_cloud(filter_rows(sample_rows(200), {}), {});
  QImage image;
  ASSERT_TRUE(image.loadFromData(
      picture_png(layout.size, [&](QPainter& painter) { paint_cloud(painter, layout); }), "PNG"));
  // Default options give a 1200×800 picture, so the PNG is 2400×1600.
  EXPECT_EQ(image.size(), QSize(2400, 1600));
  std::int64_t inked = 0;
  // Samples every second pixel in each direction, a quarter of all pixels.
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) inked += image.pixel(x, y) != qRgb(255, 255, 255);
  }
  // The bar is 5% of the sampled pixels: 2400·1600/4/20 = 48000.
  EXPECT_GT(inked, image.width() * image.height() / 4 / 20) << "less than 5% inked";
}

TEST(WordCloud, OptionsOutOfRange) {
  const std::vector<ranked_row> rows = sample_rows(20);
  // Starts from the default options and changes one field, so each case tests only that field's
  // range.
  const auto with = [](auto change) {
    cloud_options options;
    change(options);
    return options;
  };
  const struct {
    cloud_options options;
    std::string message;
  } cases[] = {
      {with([](cloud_options& o) { o.top = 9; }),
       "picture error: the cloud's top 9 is not 10 to 2000"},
      {with([](cloud_options& o) { o.top = 2001; }),
       "picture error: the cloud's top 2001 is not 10 to 2000"},
      {with([](cloud_options& o) {
         o.size = {99, 500};
       }),
       "picture error: the size 99×500 is not 100 to 8000 pixels a side"},
      {with([](cloud_options& o) { o.min_font_px = 30, o.max_font_px = 20; }),
       "picture error: the font sizes 30 to 20 are not 6 ≤ smallest ≤ largest ≤ 1000 pixels"},
      {with([](cloud_options& o) { o.vertical_share = 1.5; }),
       "picture error: the vertical share 1.5 is not 0 to 1"},
      {with([](cloud_options& o) { o.palette = "rainbow"; }),
       "picture error: no palette 'rainbow' (there are ink, autumn, ocean, forest, vivid)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      layout_cloud(rows, c.options);
      ADD_FAILURE() << "no error";
    } catch (const picture_error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(BarChart, ShowsEachTopWordWithItsTag) {
  // Only the top 2 rows are charted, so 天安门 must not appear. The value label is the count, or the
  // share rounded to two decimals: 52.85714286% gives 52.86%.
  const std::vector<ranked_row> rows = {{"北京", "ns", 37, "52.85714286%"},
                                        {"IP地址", "n", 21, "30.00000000%"},
                                        {"天安门", "ns", 12, "17.14285714%"}};
  for (const bool shares : {false, true}) {
    SCOPED_TRACE(shares);
    chart_options options;
    options.top = 2;
    options.shares = shares;
    const std::unique_ptr<QChart> chart = make_bar_chart(rows, options);
    // The picture size comes from the number of bars and the options, so it is computed with the
    // same top that make_bar_chart used.
    const QSize size = bar_chart_size(2, options);
    const auto paint = [&](QPainter& painter) { paint_bar_chart(painter, *chart, size); };
    std::multiset<QString> texts;
    for (const svg_word& w : read_svg_words(picture_svg(size, chart->title(), paint))) {
      texts.insert(w.text);
    }
    EXPECT_EQ(texts.count(QStringLiteral("北京 (ns)")), 1u);
    EXPECT_EQ(texts.count(QStringLiteral("IP地址 (n)")), 1u);
    EXPECT_EQ(texts.count(QStringLiteral("天安门 (ns)")), 0u);
    EXPECT_EQ(texts.count(shares ? QStringLiteral("52.86%") : QStringLiteral("37")), 1u);
    EXPECT_EQ(texts.count(shares ? QStringLiteral("前 2 个词语的词频占比")
                                 : QStringLiteral("前 2 个词语的数量")),
              1u);
    QImage image;
    ASSERT_TRUE(image.loadFromData(picture_png(size, paint), "PNG"));
    // As with the cloud, the PNG is twice the size in both directions.
    EXPECT_EQ(image.size(), size * 2);
    std::int64_t bar_pixels = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) bar_pixels += image.pixel(x, y) == qRgb(31, 58, 95);
    }
    // Counts only pixels exactly of that colour, so anti-aliased edges do not count.
    EXPECT_GT(bar_pixels, 2 * 40 * 300) << "two bars of the ink palette's first colour";
  }
  chart_options shares;
  shares.shares = true;
  const std::vector<ranked_row> no_share = {{"北京", "ns", 30, ""}};
  // A share chart needs the share column; a row whose share is empty is refused.
  EXPECT_THROW(make_bar_chart(no_share, shares), picture_error);
}

TEST(PictureFiles, WritesWholeOrNotAtAll) {
  testing::scratch_dir dir;
  const auto paint = [](QPainter& painter) { painter.fillRect(0, 0, 10, 10, Qt::black); };
  // The extension is matched without regard to case, so .PNG writes a PNG, drawn at twice the
  // size.
  write_picture(dir.path() / "a.PNG", {100, 50}, "a", paint);
  EXPECT_EQ(QImage(QString::fromStdString((dir.path() / "a.PNG").string())).size(),
            QSize(200, 100));
  write_picture(dir.path() / "a.svg", {100, 50}, "a", paint);
  EXPECT_NE(testing::read_file(dir.path() / "a.svg").find("<svg"), std::string::npos);

  // An unknown extension is a picture error; a folder that does not exist is a write error.
  EXPECT_THROW(write_picture(dir.path() / "a.jpg", {100, 50}, "a", paint), picture_error);
  EXPECT_THROW(write_picture(dir.path() / "none" / "a.png", {100, 50}, "a", paint), write_error);
  // A folder in the way: the write fails and the folder is left as it was.
  std::filesystem::create_directories(dir.path() / "b.png" / "inside");
  // A folder named like the target makes the write fail, and the folder keeps its content.
  EXPECT_THROW(write_picture(dir.path() / "b.png", {100, 50}, "b", paint), write_error);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "b.png" / "inside"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // Only the three named entries remain, so failed writes leave no other file in the folder.
  EXPECT_EQ(names, (std::vector<std::string>{"a.PNG", "a.svg", "b.png"}));
}

}  // namespace
}  // namespace molan
