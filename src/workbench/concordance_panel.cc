/*
 * Drives the concordance view of one chosen entry. show_entry stores the analysis and query, and
 * start_search resets the model and asks the runner to find lines. The runner's lines_found
 * reaches add_lines, which appends lines as they arrive; found reaches show_found, which either
 * sends every line off to be sorted or shows it in place; sorted reaches show_sorted. Header
 * clicks come in through the model's sort_asked as sort_lines, which records the order and sorts
 * once a full result exists. After each step, update_status rebuilds the bar's text from failure_,
 * found_ and the runner's state.
 */
#include "workbench/concordance_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "workbench/concordance_model.h"
#include "workbench/table_file.h"

namespace molan::workbench {
namespace {

// Groups the digits as the Chinese locale for China does, so large counts in the status bar stay
// readable.
QString number_text(std::int64_t n) {
  return QLocale(QLocale::Chinese, QLocale::China).toString(static_cast<qlonglong>(n));
}

}  // namespace

concordance_panel::concordance_panel(QWidget* parent) : QWidget(parent) {
  setObjectName("concordance");
  model_ = new concordance_model(this);
  view_ = new QTableView;
  view_->setObjectName("concordance_table");
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setAlternatingRowColors(true);
  view_->setWordWrap(false);
  view_->setTextElideMode(Qt::ElideNone);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Row heights are fixed at the font's height plus 8 pixels, so they do not depend on each row's
  // contents as lines stream in.
  view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  QHeaderView* header = view_->horizontalHeader();
  // The indicator is set before sorting is enabled because enabling sorting sorts at once by the
  // current indicator; sort_asked is connected only further down, so that first sort never reaches
  // sort_lines.
  header->setSortIndicator(concordance_model::file_column, Qt::AscendingOrder);
  view_->setSortingEnabled(true);
  // Widths are counted in advances of one CJK ideograph so they follow the font; with a 14-pixel
  // character, for example, the file column gets 8 × 14 = 112 pixels.
  const int character = fontMetrics().horizontalAdvance(QChar(0x4E2D));
  header->resizeSection(concordance_model::file_column, 8 * character);
  header->resizeSection(concordance_model::line_column, 4 * character);
  header->resizeSection(concordance_model::offset_column, 5 * character);
  header->resizeSection(concordance_model::word_column, 5 * character);
  // Both context columns share whatever width the fixed columns leave.
  header->setSectionResizeMode(concordance_model::left_column, QHeaderView::Stretch);
  header->setSectionResizeMode(concordance_model::right_column, QHeaderView::Stretch);

  status_ = new QLabel(QStringLiteral("在表格中双击一行（或选中后按回车），查看该词的语境。"));
  status_->setObjectName("concordance_status");
  context_ = new QSpinBox;
  context_->setObjectName("context_width");
  // Each change of width restarts the whole search, because the contexts are cut while searching.
  context_->setRange(1, 200);
  context_->setValue(20);
  context_->setSuffix(QStringLiteral(" 字"));
  export_ = new QPushButton(QStringLiteral("导出语境…"));
  export_->setObjectName("export_concordance");
  // Export stays off until show_found holds every line of the search.
  export_->setEnabled(false);

  auto* bar = new QHBoxLayout;
  bar->addWidget(status_, 1);
  bar->addWidget(new QLabel(QStringLiteral("语境宽度：")));
  bar->addWidget(context_);
  bar->addWidget(export_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(bar);
  layout->addWidget(view_, 1);

  connect(&runner_, &concordance_runner::lines_found, this, &concordance_panel::add_lines);
  connect(&runner_, &concordance_runner::found, this, &concordance_panel::show_found);
  connect(&runner_, &concordance_runner::sorted, this, &concordance_panel::show_sorted);
  // The failure stays in failure_ until the next start_search clears it, and it outranks every
  // other status.
  connect(&runner_, &concordance_runner::failed, this, [this](const QString& error) {
    failure_ = error;
    update_status();
  });
  connect(model_, &concordance_model::sort_asked, this, &concordance_panel::sort_lines);
  connect(context_, &QSpinBox::valueChanged, this, [this] {
    // Before any entry is shown analysis_ is null, so start_search, which dereferences it, must
    // not run.
    if (analysis_) start_search();
  });
  connect(export_, &QPushButton::clicked, this, [this] {
    const QString path = ask_export_path(this, QStringLiteral("导出语境"));
    if (!path.isEmpty()) export_to(path);
  });
}

// Keeps everything start_search needs, so that a later change of context width can search again
// for the same entry.
void concordance_panel::show_entry(std::shared_ptr<const frequency_analysis> analysis,
                                   const QString& word, const QString& tag, std::int64_t count,
                                   unsigned threads) {
  analysis_ = std::move(analysis);
  query_ = {word.toStdString(), tag.toStdString()};
  count_ = count;
  threads_ = threads;
  start_search();
}

void concordance_panel::clear() {
  // Cancelling first means nothing the running job still posts will reach the model or the status.
  runner_.cancel();
  analysis_.reset();
  found_.reset();
  model_->clear({});
  export_->setEnabled(false);
  status_->clear();
}

// Needs analysis_ set. Model columns get one name per text, empty for a text with no path.
void concordance_panel::start_search() {
  QStringList names;
  for (const source_text& text : analysis_->texts()) {
    names << QString::fromStdString(text.source.path.value_or("").string());
  }
  found_.reset();
  failure_.clear();
  // Cleared so that first_lines_shown fires once for this search as well.
  first_shown_ = false;
  model_->clear(std::move(names), static_cast<std::size_t>(count_));
  export_->setEnabled(false);
  since_asked_.start();
  // find cancels any search or sort still running, so lines from an earlier entry or width are
  // dropped; a threads_ of 0 is raised to 1.
  runner_.find(analysis_, query_,
               {static_cast<std::size_t>(context_->value()), std::max(1u, threads_)});
  update_status();
}

void concordance_panel::add_lines(const std::shared_ptr<const concordance>& reader,
                                  const std::vector<concordance_line>& lines) {
  model_->add_lines(reader, lines);
  if (!first_shown_) {
    first_shown_ = true;
    // Reports the milliseconds from start_search to the first batch shown.
    Q_EMIT first_lines_shown(since_asked_.elapsed());
  }
  update_status();
}

void concordance_panel::show_found(const std::shared_ptr<const concordance>& all) {
  found_ = all;
  export_->setEnabled(true);
  // For a context order the full result goes to the runner; the status then reads as sorting and
  // settled waits for show_sorted.
  if (order_ != concordance_order::position) {
    runner_.sort(found_, order_);
  } else {
    // The streamed rows already follow position order, so they are rebuilt only when descending or
    // when their count differs from the full result; with 500 found and 500 rows, keep_all just
    // adopts found_.
    if (descending_ || model_->rowCount() != static_cast<int>(all->lines().size())) {
      model_->show_all(found_, descending_);
    } else {
      model_->keep_all(found_);
    }
    Q_EMIT settled();
  }
  update_status();
}

// Before a search ends, this only records the order; show_found applies it.
void concordance_panel::sort_lines(concordance_order order, bool descending) {
  order_ = order;
  descending_ = descending;
  // A search still running is sorted once it has found every line.
  if (!found_) return;
  if (order == concordance_order::position) {
    // found_ is already in position order, so any sort still running is dropped.
    runner_.cancel();
    model_->show_all(found_, descending);
    Q_EMIT settled();
  } else {
    runner_.sort(found_, order);
  }
  update_status();
}

void concordance_panel::show_sorted(const std::shared_ptr<const concordance>& all,
                                    concordance_order order) {
  // A result for an order no longer asked for is ignored. The direction is applied by the model
  // from descending_.
  if (order != order_) return;
  model_->show_all(all, descending_);
  update_status();
  Q_EMIT settled();
}

// Status states in priority: failure, searching with rows shown out of count_, sorting, and done.
// The entry reads word/tag, with nothing after the slash when no tag was given.
void concordance_panel::update_status() {
  const QString entry = QString::fromStdString(query_.word + '/' + query_.cixing.value_or(""));
  QString text;
  if (!failure_.isEmpty()) {
    text = QStringLiteral("“%1”的语境查找失败：%2").arg(entry, failure_);
  } else if (!found_) {
    text = QStringLiteral("“%1”的语境：正在查找，已找到 %2 行（共 %3 行）…")
               .arg(entry, number_text(model_->rowCount()), number_text(count_));
  } else if (runner_.running()) {
    text = QStringLiteral("“%1”的语境：%2 行，正在排序…")
               .arg(entry, number_text(static_cast<std::int64_t>(found_->lines().size())));
  } else {
    text = QStringLiteral("“%1”的语境：%2 行")
               .arg(entry, number_text(static_cast<std::int64_t>(found_->lines().size())));
  }
  status_->setText(text);
}

// Exports rows as the model yields them from export_rows.
bool concordance_panel::export_to(const QString& path) {
  const concordance_cells cells = model_->export_rows();
  return write_table_file(this, path, cells.rows);
}

}  // namespace molan::workbench
