// The tabs 表格, 词云 and 图表 of the workbench: the table view, and the word cloud and the bar
// chart of the rows it shows, in rank order. The pictures follow the table's filter: a
// change redraws the picture in view shortly after (changes in quick succession draw once),
// and the other picture when its tab is opened. Each picture exports as PNG (twice the
// pixel density) or SVG, written whole or not at all.
#pragma once

#include <QChart>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <vector>

#include "analysis/ranking.h"
#include "pictures/bar_chart.h"
#include "pictures/picture_files.h"
#include "pictures/word_cloud.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace molan::workbench {

class picture_view;
class word_table_model;

class picture_tabs : public QTabWidget {
  Q_OBJECT

 public:
  // table is the view of model, shown in the first tab.
  picture_tabs(const word_table_model* model, QWidget* table, QWidget* parent = nullptr);
  ~picture_tabs() override;

  // The rows the pictures draw from: the rows shown in the table in rank order, without
  // blank words, up to the 3,000th that is no punctuation. Each picture leaves punctuation
  // out unless its 包括标点 is ticked. Up to date once redrawn is sent.
  const std::vector<ranked_row>& rows() const { return rows_; }
  // The cloud as drawn last.
  const cloud_layout& cloud() const { return cloud_; }
  // The options the pictures are drawn with now.
  cloud_options cloud_settings() const;
  chart_options chart_settings() const;

  // Writes the cloud or the chart, as drawn now, to path: PNG or SVG by its extension.
  // A failure is shown in a box, and nothing is written. Returns whether the file was.
  bool export_cloud(const QString& path);
  bool export_chart(const QString& path);

 Q_SIGNALS:
  // A picture was drawn again.
  void redrawn();

 private:
  QWidget* make_cloud_tab();
  QWidget* make_chart_tab();
  // Marks both pictures stale and draws the one in view after a short wait.
  void schedule();
  // Draws the picture in view if it is stale.
  void draw_current();
  void collect_rows();
  void draw_cloud();
  void draw_chart();
  void ask_export(bool cloud);
  bool export_picture(const QString& path, QSize size, const QString& title,
                      const paint_function& paint);

  const word_table_model* model_;
  QTimer wait_;
  bool rows_stale_ = true;
  bool cloud_stale_ = true;
  bool chart_stale_ = true;
  std::vector<ranked_row> rows_;
  cloud_layout cloud_;
  std::unique_ptr<QChart> chart_;
  QSize chart_size_;

  QWidget* cloud_tab_;
  QWidget* chart_tab_;
  picture_view* cloud_view_;
  picture_view* chart_view_;
  QSpinBox* cloud_top_;
  QSpinBox* vertical_percent_;
  QComboBox* cloud_palette_;
  QCheckBox* cloud_punctuation_;
  QSpinBox* chart_top_;
  QComboBox* chart_values_;
  QComboBox* chart_palette_;
  QCheckBox* chart_punctuation_;
};

}  // namespace molan::workbench
