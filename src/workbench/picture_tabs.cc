/*
 * Builds a tab widget holding the given table view plus a word cloud tab and a bar chart tab, each
 * with an option bar and a picture_view. A filter change in the model marks the collected rows and
 * both pictures stale. An option change marks only its own picture stale. Either change restarts
 * one shared single-shot timer. When the timer fires or the tab changes, draw_current refreshes
 * the rows once if needed and then draws only the stale picture in view. Exports first bring their
 * picture up to date and then go through export_picture, which writes the file or shows why not.
 */
#include "workbench/picture_tabs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "pictures/palettes.h"
#include "pictures/picture_files.h"
#include "pictures/row_filter.h"
#include "workbench/picture_view.h"
#include "workbench/word_table_model.h"

namespace molan::workbench {
namespace {

// Rows taken for the pictures that are no punctuation: the largest cloud and room for the
// words the font cannot draw.
constexpr std::size_t rows_kept = 3000;
// How long the pictures wait for the filter to settle before they are drawn again.
constexpr int wait_ms = 250;

// The palette's name in the menu.
QString palette_label(std::string_view name) {
  if (name == "ink") return QStringLiteral("水墨");
  if (name == "autumn") return QStringLiteral("秋色");
  if (name == "ocean") return QStringLiteral("海蓝");
  if (name == "forest") return QStringLiteral("林绿");
  if (name == "vivid") return QStringLiteral("鲜明");
  // A palette without a label here is listed under its own name.
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QComboBox* palette_box() {
  auto* box = new QComboBox;
  for (const palette& p : palettes()) {
    // The item data keeps the raw palette name, which cloud_settings and chart_settings read back
    // through currentData, so the label shown never reaches the drawing code.
    box->addItem(palette_label(p.name),
                 QString::fromUtf8(p.name.data(), static_cast<qsizetype>(p.name.size())));
  }
  return box;
}

QSpinBox* spin_box(int low, int high, int value) {
  auto* box = new QSpinBox;
  box->setRange(low, high);
  box->setValue(value);
  return box;
}

// The rows of rows that a picture draws: punctuation left out unless with_punctuation.
std::vector<ranked_row> picture_rows(const std::vector<ranked_row>& rows, bool with_punctuation) {
  // Returns a full copy when punctuation is wanted.
  if (with_punctuation) return rows;
  return filter_rows(rows, molan::row_filter{{}, {}, true});
}

// A new settings object is opened at each call; ask_export keeps one for both reading and writing
// the pictures folder.
QSettings settings() { return QSettings(QStringLiteral("栖梧社"), QStringLiteral("墨岚工作台")); }

}  // namespace

picture_tabs::picture_tabs(const word_table_model* model, QWidget* table, QWidget* parent)
    : QTabWidget(parent), model_(model) {
  setObjectName("picture_tabs");
  addTab(table, QStringLiteral("表格"));
  cloud_tab_ = make_cloud_tab();
  chart_tab_ = make_chart_tab();
  addTab(cloud_tab_, QStringLiteral("词云"));
  addTab(chart_tab_, QStringLiteral("图表"));

  // Each change restarts the single-shot timer, so a burst of changes less than 250 ms apart ends
  // in a single draw.
  wait_.setSingleShot(true);
  wait_.setInterval(wait_ms);
  connect(&wait_, &QTimer::timeout, this, &picture_tabs::draw_current);
  // Opening a picture tab draws it if it went stale while hidden; opening the table tab draws
  // nothing, since draw_current finds neither picture current.
  connect(this, &QTabWidget::currentChanged, this, &picture_tabs::draw_current);
  // A filter change invalidates the shared rows as well as both pictures.
  connect(model_, &word_table_model::shown_changed, this, [this] {
    rows_stale_ = true;
    schedule();
  });
}

picture_tabs::~picture_tabs() = default;

QWidget* picture_tabs::make_cloud_tab() {
  cloud_top_ = spin_box(10, 2000, 200);
  cloud_top_->setObjectName("cloud_top");
  // The percentage is divided by 100 in cloud_settings, so 30 becomes a vertical share of 0.3.
  vertical_percent_ = spin_box(0, 100, 0);
  vertical_percent_->setSuffix(QStringLiteral("%"));
  vertical_percent_->setSingleStep(10);
  cloud_palette_ = palette_box();
  cloud_punctuation_ = new QCheckBox(QStringLiteral("包括标点"));
  auto* save = new QPushButton(QStringLiteral("导出图片…"));
  save->setObjectName("export_cloud");
  cloud_view_ = new picture_view(picture_view::fit::whole);
  cloud_view_->setObjectName("cloud_view");

  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("词数：")));
  bar->addWidget(cloud_top_);
  bar->addWidget(new QLabel(QStringLiteral("竖排：")));
  bar->addWidget(vertical_percent_);
  bar->addWidget(new QLabel(QStringLiteral("配色：")));
  bar->addWidget(cloud_palette_);
  bar->addWidget(cloud_punctuation_);
  bar->addStretch(1);
  bar->addWidget(save);
  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  layout->addLayout(bar);
  layout->addWidget(cloud_view_, 1);

  // Only the cloud goes stale here; the collected rows are reused.
  const auto redraw = [this] {
    cloud_stale_ = true;
    wait_.start();
  };
  connect(cloud_top_, &QSpinBox::valueChanged, this, redraw);
  connect(vertical_percent_, &QSpinBox::valueChanged, this, redraw);
  connect(cloud_palette_, &QComboBox::currentIndexChanged, this, redraw);
  connect(cloud_punctuation_, &QCheckBox::toggled, this, redraw);
  connect(save, &QPushButton::clicked, this, [this] { ask_export(true); });
  return tab;
}

QWidget* picture_tabs::make_chart_tab() {
  chart_top_ = spin_box(1, 200, 30);
  chart_top_->setObjectName("chart_top");
  chart_values_ = new QComboBox;
  // The index is read in chart_settings: 1 selects shares and 0 selects counts.
  chart_values_->addItems({QStringLiteral("数量"), QStringLiteral("词频占比")});
  chart_palette_ = palette_box();
  chart_punctuation_ = new QCheckBox(QStringLiteral("包括标点"));
  auto* save = new QPushButton(QStringLiteral("导出图片…"));
  save->setObjectName("export_chart");
  chart_view_ = new picture_view(picture_view::fit::width);
  chart_view_->setObjectName("chart_view");
  // In width mode the view's height follows its width through heightForWidth, so a tall chart
  // scrolls instead of shrinking.
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(chart_view_);

  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("条数：")));
  bar->addWidget(chart_top_);
  bar->addWidget(new QLabel(QStringLiteral("显示：")));
  bar->addWidget(chart_values_);
  bar->addWidget(new QLabel(QStringLiteral("配色：")));
  bar->addWidget(chart_palette_);
  bar->addWidget(chart_punctuation_);
  bar->addStretch(1);
  bar->addWidget(save);
  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  layout->addLayout(bar);
  layout->addWidget(scroll, 1);

  const auto redraw = [this] {
    chart_stale_ = true;
    wait_.start();
  };
  connect(chart_top_, &QSpinBox::valueChanged, this, redraw);
  connect(chart_values_, &QComboBox::currentIndexChanged, this, redraw);
  connect(chart_palette_, &QComboBox::currentIndexChanged, this, redraw);
  connect(chart_punctuation_, &QCheckBox::toggled, this, redraw);
  connect(save, &QPushButton::clicked, this, [this] { ask_export(false); });
  return tab;
}

cloud_options picture_tabs::cloud_settings() const {
  cloud_options o;
  o.top = cloud_top_->value();
  o.vertical_share = vertical_percent_->value() / 100.0;
  o.palette = cloud_palette_->currentData().toString().toStdString();
  return o;
}

chart_options picture_tabs::chart_settings() const {
  chart_options o;
  o.top = chart_top_->value();
  o.shares = chart_values_->currentIndex() == 1;
  o.palette = chart_palette_->currentData().toString().toStdString();
  return o;
}

void picture_tabs::schedule() {
  cloud_stale_ = true;
  chart_stale_ = true;
  wait_.start();
}

void picture_tabs::draw_current() {
  // A stale picture whose tab is hidden stays stale until currentChanged calls this again.
  const bool cloud = currentWidget() == cloud_tab_ && cloud_stale_;
  const bool chart = currentWidget() == chart_tab_ && chart_stale_;
  if (!cloud && !chart) return;
  // Cancels any pending timeout, because this call already brings the view up to date.
  wait_.stop();
  // Rows are gathered at most once per filter change and shared by both pictures.
  if (rows_stale_) collect_rows();
  if (cloud) draw_cloud();
  if (chart) draw_chart();
  Q_EMIT redrawn();
}

void picture_tabs::collect_rows() {
  // shown[r] is the table row behind view row r.
  std::vector<std::uint32_t> shown(static_cast<std::size_t>(model_->rowCount()));
  for (std::size_t r = 0; r < shown.size(); ++r) shown[r] = model_->table_row(static_cast<int>(r));
  // Sorting the table's row indices gives the table's own row order, whatever sort the view
  // applies.
  if (!std::ranges::is_sorted(shown)) std::ranges::sort(shown);
  const word_table& table = model_->table();
  rows_.clear();
  std::size_t words = 0;
  for (std::uint32_t r : shown) {
    // Only words that are not punctuation count toward the cap. Punctuation met before the 3000th
    // such word is kept, so rows_ can hold more than 3000 entries.
    if (words == rows_kept) break;
    ranked_row row{table.words[r], table.tags[r], table.counts[r],
                   format_share(table.counts[r], table.kept_total)};
    // Blank words are dropped and do not count toward the cap.
    if (is_blank_word(row.word)) continue;
    if (!is_punctuation_word(row.word)) ++words;
    rows_.push_back(std::move(row));
  }
  rows_stale_ = false;
}

void picture_tabs::draw_cloud() {
  // The old cloud is cleared first, so an empty or failed draw leaves cloud_.words empty, which
  // export_cloud checks.
  cloud_stale_ = false;
  cloud_ = {};
  const std::vector<ranked_row> rows = picture_rows(rows_, cloud_punctuation_->isChecked());
  if (rows.empty()) {
    // The message tells apart nothing counted yet (an empty table) from everything filtered out.
    cloud_view_->set_message(model_->table().size() == 0
                                 ? QStringLiteral("打开文本统计后，这里显示词云。")
                                 : QStringLiteral("筛选后没有可画的词语。"));
    return;
  }
  // Layout errors are shown in the view instead of leaving this slot.
  try {
    cloud_ = layout_cloud(rows, cloud_settings());
    // The paint function reads cloud_ through this when it runs, not a copy taken now.
    cloud_view_->set_picture(cloud_.size, [this](QPainter& p) { paint_cloud(p, cloud_); });
  } catch (const std::exception& e) {
    cloud_view_->set_message(QStringLiteral("无法画出词云：%1").arg(QString::fromUtf8(e.what())));
  }
}

void picture_tabs::draw_chart() {
  chart_stale_ = false;
  // A null chart_ after an empty or failed draw is what export_chart tests for.
  chart_.reset();
  const std::vector<ranked_row> rows = picture_rows(rows_, chart_punctuation_->isChecked());
  if (rows.empty()) {
    chart_view_->set_message(model_->table().size() == 0
                                 ? QStringLiteral("打开文本统计后，这里显示图表。")
                                 : QStringLiteral("筛选后没有可画的词语。"));
    return;
  }
  try {
    const chart_options options = chart_settings();
    chart_ = make_bar_chart(rows, options);
    // The height follows the bars actually drawn: a top of 30 with 12 rows sizes the chart for 12
    // bars.
    chart_size_ = bar_chart_size(
        static_cast<int>(std::min(rows.size(), static_cast<std::size_t>(options.top))), options);
    chart_view_->set_picture(chart_size_,
                             [this](QPainter& p) { paint_bar_chart(p, *chart_, chart_size_); });
  } catch (const std::exception& e) {
    chart_view_->set_message(QStringLiteral("无法画出图表：%1").arg(QString::fromUtf8(e.what())));
  }
}

bool picture_tabs::export_cloud(const QString& path) {
  // The rows and the cloud are refreshed even if the cloud tab was never opened, so an export
  // always reflects the current filter and options.
  if (rows_stale_) collect_rows();
  if (cloud_stale_) draw_cloud();
  // Passing no paint function makes export_picture show the nothing-to-export message.
  if (cloud_.words.empty()) return export_picture(path, {}, {}, {});
  return export_picture(path, cloud_.size, QStringLiteral("词云"),
                        [this](QPainter& p) { paint_cloud(p, cloud_); });
}

bool picture_tabs::export_chart(const QString& path) {
  if (rows_stale_) collect_rows();
  if (chart_stale_) draw_chart();
  // Same rule as the cloud: with no chart there is nothing to paint.
  if (!chart_) return export_picture(path, {}, {}, {});
  return export_picture(path, chart_size_, chart_->title(),
                        [this](QPainter& p) { paint_bar_chart(p, *chart_, chart_size_); });
}

bool picture_tabs::export_picture(const QString& path, QSize size, const QString& title,
                                  const paint_function& paint) {
  QString error;
  // With no paint function, write_picture is never called.
  if (!paint) {
    error = QStringLiteral("没有可导出的图片：筛选后没有可画的词语。");
  } else {
    try {
      // Failure comes as an exception, whose text goes into the warning box.
      write_picture(path.toStdString(), size, title, paint);
      return true;
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
  }
  // Reached only on failure; success has already returned true.
  QMessageBox::warning(
      this, QStringLiteral("导出失败"),
      QStringLiteral("导出失败，没有写入任何文件，原有文件也未改动。\n%1").arg(error));
  return false;
}

void picture_tabs::ask_export(bool cloud) {
  QSettings s = settings();
  QFileDialog dialog(this, cloud ? QStringLiteral("导出词云") : QStringLiteral("导出图表"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilters(
      {QStringLiteral("PNG 图片，两倍像素密度 (*.png)"), QStringLiteral("SVG 矢量图 (*.svg)")});
  // The default suffix follows the chosen filter, so a name typed without an extension becomes
  // .svg under the SVG filter. The format is then picked from that extension.
  dialog.setDefaultSuffix(QStringLiteral("png"));
  // Starts in the folder of the last picture export, or in the current directory the first time.
  dialog.setDirectory(s.value("folders/pictures", QDir::currentPath()).toString());
  dialog.selectFile(cloud ? QStringLiteral("词云.png") : QStringLiteral("图表.png"));
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
    dialog.setDefaultSuffix(filter.contains(QStringLiteral("*.svg")) ? QStringLiteral("svg")
                                                                     : QStringLiteral("png"));
  });
  // Cancelling, or a dialog with no file selected, exports nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();
  // The folder is remembered before the export, whether or not writing succeeds.
  s.setValue("folders/pictures", QFileInfo(path).absolutePath());
  if (cloud) {
    export_cloud(path);
  } else {
    export_chart(path);
  }
}

}  // namespace molan::workbench
