// The pictures molan-cli draws of its ranked table (--cloud, --chart): the options, their
// check before the count, and the drawing after it, done by molan-draw in a process of its
// own so that molan-cli never loads Qt.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "analysis/ranking.h"

namespace CLI {
class App;
}

namespace molan {

// What to draw and how; the names and defaults are molan-draw's.
struct picture_options {
  std::filesystem::path cloud_file;  // the word cloud's .png or .svg file; empty: none
  std::filesystem::path chart_file;  // the bar chart's .png or .svg file; empty: none
  int top = 200;                     // words in the cloud
  int chart_top = 30;                // bars in the chart
  std::string size = "1200x800";     // the cloud's size, WxH
  int chart_width = 1000;
  int min_font = 12;
  int max_font = 96;
  double vertical = 0.0;  // the share of upright words in the cloud
  std::string palette = "ink";
  bool shares = false;  // the chart's bars show shares, not counts
  std::string include_tags;
  std::string exclude_tags;
  bool keep_punctuation = false;
};

// Adds the picture options to app; --cloud and --chart exclude --tokens when app has it.
void add_picture_options(CLI::App& app, picture_options& options);

// Whether a picture is asked for.
bool wants_pictures(const picture_options& options);

// Throws when a picture could not be drawn or written: font sizes the wrong way round or a
// file name ending in neither .png nor .svg (picture_error), a folder that is missing or
// not writable (write_error). Call it before the count.
void check_pictures(const picture_options& options);

// Draws the pictures asked for of rows with molan-draw beside this program. Returns 0 when
// they are drawn or none is asked for, else 1 once the error is on standard error.
int draw_pictures(std::span<const ranked_row> rows, const picture_options& options);

}  // namespace molan
