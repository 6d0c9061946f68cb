/*
 * Adds the picture options to a CLI11 app, checks them before the count, and after it hands the
 * ranked rows as TSV to a separate drawing program. Range checks sit on the options themselves.
 * Checks that span two options or touch the file system are left to check_pictures, which must run
 * first. draw_pictures turns a failure of that program into a message on standard error and the
 * result 1.
 */
#include "cli/picture_options.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <iostream>
#include <sstream>
#include <vector>

#include "cli/draw_process.h"
#include "cli/output.h"
#include "cli/tsv.h"
#include "pictures/palettes.h"

namespace molan {
namespace {

// Accepts a size such as "1200x800" with sides of 100 to 8000 pixels.
const CLI::Validator picture_size(
    [](std::string& text) -> std::string {
      // The stream's >> skips spaces, so " 1200 x 800" passes. "1200x800px" and "1200x800 " fail
      // because the stream has not reached its end.
      int width = 0;
      int height = 0;
      char x = 0;
      std::istringstream in(text);
      if (!(in >> width >> x >> height) || (x != 'x' && x != 'X') || !in.eof()) {
        return fmt::format("the size '{}' is not WxH", text);
      }
      // Both sides must lie in range: "50x800" fails on its smaller side, "9000x800" on its
      // larger.
      if (std::min(width, height) < 100 || std::max(width, height) > 8000) {
        return fmt::format("the size '{}' is not 100 to 8000 pixels a side", text);
      }
      return {};
    },
    "WxH");

std::string lower_case(std::string text) {
  // Each char goes through unsigned char, as std::tolower needs a value an unsigned char can hold.
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void check_picture_file(const std::filesystem::path& path) {
  // An empty path means that picture is not asked for.
  if (path.empty()) return;
  // The folder is checked first, so a missing or unwritable folder throws write_error even when
  // the ending is also wrong.
  check_writable(path);
  // The ending is compared lower-cased, so "cloud.PNG" passes.
  const std::string extension = lower_case(path.extension().string());
  if (extension != ".png" && extension != ".svg") {
    throw picture_error(
        fmt::format("picture error: '{}' ends neither in .png nor in .svg", path.string()));
  }
}

}  // namespace

void add_picture_options(CLI::App& app, picture_options& o) {
  std::vector<std::string> palette_names;
  for (const palette& p : palettes()) palette_names.emplace_back(p.name);

  CLI::Option* cloud =
      app.add_option("--cloud", o.cloud_file, "also draw the word cloud to this .png or .svg file");
  CLI::Option* chart =
      app.add_option("--chart", o.chart_file, "also draw the bar chart to this .png or .svg file");
  // When app has no --tokens this is null and no exclusion is made, so --tokens must be added
  // before this call for the exclusion to hold.
  if (CLI::Option* tokens = app.get_option_no_throw("--tokens")) {
    cloud->excludes(tokens);
    chart->excludes(tokens);
  }
  app.add_option("--top", o.top, "words in the cloud (10 to 2000)")
      ->capture_default_str()
      ->check(CLI::Range(10, 2000));
  app.add_option("--chart-top", o.chart_top, "bars in the chart (1 to 200)")
      ->capture_default_str()
      ->check(CLI::Range(1, 200));
  app.add_option("--size", o.size, "the cloud's size in pixels, WxH (a PNG has twice as many)")
      ->capture_default_str()
      ->check(picture_size);
  app.add_option("--chart-width", o.chart_width, "the chart's width in pixels")
      ->capture_default_str()
      ->check(CLI::Range(300, 8000));
  app.add_option("--min-font", o.min_font, "the cloud's smallest font size in pixels")
      ->capture_default_str()
      ->check(CLI::Range(6, 1000));
  app.add_option("--max-font", o.max_font, "the cloud's largest font size in pixels")
      ->capture_default_str()
      ->check(CLI::Range(6, 1000));
  app.add_option("--vertical", o.vertical, "the share of the cloud's words set upright, 0 to 1")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 1.0));
  // Only names that palettes() lists are accepted.
  app.add_option("--palette", o.palette, "the pictures' colours")
      ->capture_default_str()
      ->check(CLI::IsMember(palette_names));
  app.add_flag("--shares", o.shares, "the chart's bars show shares (词频占比), not counts");
  app.add_option("--include-tags", o.include_tags, "draw only words with these tags, as n,nr,ns");
  app.add_option("--exclude-tags", o.exclude_tags,
                 "leave out of the pictures words with these "
                 "tags, as x,m");
  app.add_flag("--keep-punctuation", o.keep_punctuation,
               "draw words of punctuation and symbols too (left out by default)");
}

bool wants_pictures(const picture_options& o) {
  return !o.cloud_file.empty() || !o.chart_file.empty();
}

void check_pictures(const picture_options& o) {
  // Each font option has only its own range check, so their order is checked here: --min-font 100
  // with --max-font 96 fails.
  if (o.min_font > o.max_font) {
    throw picture_error(
        fmt::format("picture error: the smallest font size {} is larger than the "
                    "largest, {}",
                    o.min_font, o.max_font));
  }
  check_picture_file(o.cloud_file);
  check_picture_file(o.chart_file);
}

int draw_pictures(std::span<const ranked_row> rows, const picture_options& o) {
  // With nothing asked for, the drawing program is not started.
  if (!wants_pictures(o)) return 0;
  // Every value goes with its option in one argument, so that none is read as an option.
  std::vector<std::string> arguments;
  // Cloud settings go only when a cloud is asked for, and chart settings below only for a chart,
  // so the program sees none for a picture it will not draw.
  if (!o.cloud_file.empty()) {
    arguments.push_back("--cloud=" + o.cloud_file.string());
    arguments.push_back(fmt::format("--top={}", o.top));
    arguments.push_back("--size=" + o.size);
    arguments.push_back(fmt::format("--min-font={}", o.min_font));
    arguments.push_back(fmt::format("--max-font={}", o.max_font));
    arguments.push_back(fmt::format("--vertical={}", o.vertical));
  }
  if (!o.chart_file.empty()) {
    arguments.push_back("--chart=" + o.chart_file.string());
    arguments.push_back(fmt::format("--chart-top={}", o.chart_top));
    arguments.push_back(fmt::format("--chart-width={}", o.chart_width));
    if (o.shares) arguments.push_back("--shares");
  }
  // The palette always goes; the tag filters go only when given.
  arguments.push_back("--palette=" + o.palette);
  if (!o.include_tags.empty()) arguments.push_back("--include-tags=" + o.include_tags);
  if (!o.exclude_tags.empty()) arguments.push_back("--exclude-tags=" + o.exclude_tags);
  if (o.keep_punctuation) arguments.push_back("--keep-punctuation");
  try {
    // Rows go as four-column TSV. Any nonzero result of the program becomes 1, and exceptions
    // other than draw_error pass to the caller.
    return run_draw_program(draw_program_path(), arguments, ranked_rows_tsv(rows)) == 0 ? 0 : 1;
  } catch (const draw_error& e) {
    std::cerr << "molan-cli: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace molan
