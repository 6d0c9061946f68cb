// molan-draw: the word cloud and the bar chart of a ranked table (molan-cli's tab-separated
// output) as PNG or SVG files, drawn offscreen without a display.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <QApplication>
#include <fstream>
#include <iostream>
#include <sstream>

#include "pictures/bar_chart.h"
#include "pictures/palettes.h"
#include "pictures/picture_files.h"
#include "pictures/row_filter.h"
#include "pictures/rows_tsv.h"
#include "pictures/word_cloud.h"

namespace {

// Holds every command-line option; size and the tag lists stay text until run parses them.
struct options {
  // "-" stands for standard input, both as the default and when given.
  std::string table = "-";
  std::string cloud_file;
  std::string chart_file;
  molan::cloud_options cloud;
  molan::chart_options chart;
  std::string size = "1200x800";
  std::string include_tags;
  std::string exclude_tags;
  bool keep_punctuation = false;
};

// Reads the whole table into memory; the binary mode leaves CR bytes alone, and the table reader
// strips them.
std::string read_table(const std::string& path) {
  std::ostringstream text;
  if (path == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(fmt::format("read error: cannot open '{}'", path));
    text << file.rdbuf();
  }
  // Moving the stream out lets str() hand over its buffer instead of copying it.
  return std::move(text).str();
}

// The cloud's size from text such as "1200x800".
QSize parse_size(const std::string& text) {
  int width = 0;
  int height = 0;
  char x = 0;
  std::istringstream in(text);
  // "1200x800" reads 1200, the separator 'x' and 800. Trailing text such as "1200x800px" fails the
  // eof test, and a wrong separator such as "1200*800" fails the x test.
  if (!(in >> width >> x >> height) || (x != 'x' && x != 'X') || !in.eof()) {
    throw molan::picture_error(fmt::format("picture error: the size '{}' is not WxH", text));
  }
  return {width, height};
}

// The size is parsed before the table is read, so a bad --size fails without consuming the input.
int run(options& o) {
  o.cloud.size = parse_size(o.size);
  // Both pictures share this filter; hiding punctuation is the default, switched off by
  // --keep-punctuation.
  const molan::row_filter filter{molan::split_tag_list(o.include_tags),
                                 molan::split_tag_list(o.exclude_tags), !o.keep_punctuation};
  // Filtering happens once, before either picture, so the cloud and the chart draw from the same
  // rows.
  const std::vector<molan::ranked_row> rows =
      molan::filter_rows(molan::read_ranked_rows_tsv(read_table(o.table)), filter);
  if (!o.cloud_file.empty()) {
    const molan::cloud_layout cloud = molan::layout_cloud(rows, o.cloud);
    // Words that do not fit are reported on standard error, and the cloud is still written without
    // them.
    for (const molan::left_out_word& w : cloud.left_out) {
      std::cerr << fmt::format("molan-draw: left out of the cloud: '{}': {}\n", w.word, w.reason);
    }
    molan::write_picture(o.cloud_file, cloud.size, QStringLiteral("词云"),
                         [&](QPainter& painter) { molan::paint_cloud(painter, cloud); });
  }
  if (!o.chart_file.empty()) {
    const std::unique_ptr<QChart> chart = molan::make_bar_chart(rows, o.chart);
    // The bar count must match what make_bar_chart shows, the smaller of the row count and top, or
    // the height would leave bars crowded or spaced out.
    const QSize size = molan::bar_chart_size(
        static_cast<int>(std::min<std::size_t>(rows.size(), o.chart.top)), o.chart);
    // The chart's title also becomes the SVG file's title.
    molan::write_picture(o.chart_file, size, chart->title(),
                         [&](QPainter& painter) { molan::paint_bar_chart(painter, *chart, size); });
  }
  return 0;
}

}  // namespace

// Parses and validates the options, then runs inside an offscreen Qt application; usage errors
// exit with 2 and drawing errors with 1.
int main(int argc, char** argv) {
  options o;
  CLI::App app(
      "墨岚 (molan-draw): draws the word cloud and the bar chart of a ranked table, as "
      "molan-cli prints it (word, tag, count, share, tab-separated), as PNG or SVG.");
  std::string palette_names;
  // The palette names are gathered for the --palette help text.
  for (const molan::palette& p : molan::palettes()) {
    palette_names += fmt::format("{}{}", palette_names.empty() ? "" : ", ", p.name);
  }
  app.add_option("TABLE", o.table, "the table to draw; - or none for standard input");
  app.add_option("--cloud", o.cloud_file, "write the word cloud to this .png or .svg file");
  app.add_option("--chart", o.chart_file, "write the bar chart to this .png or .svg file");
  // The range checks stop out-of-range values while parsing, with a usage message instead of a
  // later picture error.
  app.add_option("--top", o.cloud.top, "words in the cloud (10 to 2000)")
      ->capture_default_str()
      ->check(CLI::Range(10, 2000));
  app.add_option("--chart-top", o.chart.top, "bars in the chart (1 to 200)")
      ->capture_default_str()
      ->check(CLI::Range(1, 200));
  // The size text is only parsed in run, so a malformed size is reported as a picture error with
  // exit status 1, not as a usage error.
  app.add_option("--size", o.size, "the cloud's size in pixels, WxH (a PNG has twice as many)")
      ->capture_default_str();
  app.add_option("--chart-width", o.chart.width, "the chart's width in pixels")
      ->capture_default_str()
      ->check(CLI::Range(300, 8000));
  app.add_option("--min-font", o.cloud.min_font_px, "the cloud's smallest font size in pixels")
      ->capture_default_str();
  app.add_option("--max-font", o.cloud.max_font_px, "the cloud's largest font size in pixels")
      ->capture_default_str();
  // The share of upright words is limited to 0 to 1 when parsing.
  app.add_option("--vertical", o.cloud.vertical_share,
                 "the share of the cloud's words set upright, 0 to 1")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--palette", o.cloud.palette, "the colours: " + palette_names)
      ->capture_default_str();
  app.add_flag("--shares", o.chart.shares, "the chart's bars show shares (词频占比), not counts");
  app.add_option("--include-tags", o.include_tags, "draw only words with these tags, as n,nr,ns");
  app.add_option("--exclude-tags", o.exclude_tags, "leave out words with these tags, as x,m");
  app.add_flag("--keep-punctuation", o.keep_punctuation,
               "draw words of punctuation and symbols too (left out by default)");
  try {
    app.parse(argc, argv);
    // Thrown inside the try so that a missing output file is reported like any other usage error.
    if (o.cloud_file.empty() && o.chart_file.empty()) {
      throw CLI::ValidationError("nothing to draw: give --cloud FILE, --chart FILE or both");
    }
  } catch (const CLI::ParseError& e) {
    // app.exit prints help or the error and returns 0 for a help request, which stays 0; any other
    // status is mapped to 2.
    return app.exit(e) == 0 ? 0 : 2;
  }
  // The chart has no palette option of its own, so it always takes the cloud's palette.
  o.chart.palette = o.cloud.palette;
  // The pictures are drawn offscreen: no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The application must exist before run, since fonts and the chart need a GUI application.
  QApplication application(argc, argv);
  try {
    // Any exception from reading, filtering, laying out or writing ends up here as a message and
    // exit status 1.
    return run(o);
  } catch (const std::exception& e) {
    std::cerr << "molan-draw: " << e.what() << '\n';
    return 1;
  }
}
