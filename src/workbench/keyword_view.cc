/*
 * Puts a filter bar, a status line and a table over a keyword_model. set_sides and
 * set_reference_file mark the comparison stale. compare_if_shown, which also runs from showEvent,
 * starts compare_keywords on a jthread only while the view is visible. The worker posts its result
 * back to the GUI thread. There, show_comparison drops any result whose generation is no longer
 * current. The filter controls only refilter the model through apply_filter. update_status reports
 * the counts or the error, and enables export only while a comparison is shown.
 */
#include "workbench/keyword_view.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "workbench/keyword_model.h"
#include "workbench/table_file.h"

namespace molan::workbench {
namespace {

// Formats n with Chinese digit grouping.
QString number_text(std::int64_t n) {
  return QLocale(QLocale::Chinese, QLocale::China).toString(static_cast<qlonglong>(n));
}

// The box starts at its minimum of 0, so the count limits begin switched off.
QSpinBox* count_box(const char* name) {
  auto* box = new QSpinBox;
  box->setObjectName(name);
  box->setRange(0, 1000000000);
  return box;
}

}  // namespace

keyword_view::keyword_view(QWidget* parent) : QWidget(parent) {
  setObjectName("keywords");
  model_ = new keyword_model(this);
  view_ = new QTableView;
  view_->setObjectName("keyword_table");
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setAlternatingRowColors(true);
  view_->setWordWrap(false);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  // Column 6, descending, matches keyword_model's starting sort_column_ and descending_, so the
  // header arrow agrees with the initial order.
  view_->horizontalHeader()->setSortIndicator(6, Qt::DescendingOrder);
  // Column widths are set in multiples of the advance of this one character.
  const int character = fontMetrics().horizontalAdvance(QChar(0x4E2D));
  view_->horizontalHeader()->setDefaultSectionSize(6 * character);
  view_->horizontalHeader()->resizeSection(0, 9 * character);
  view_->horizontalHeader()->resizeSection(1, 4 * character);
  view_->horizontalHeader()->setStretchLastSection(true);
  // Enabling sorting makes the view sort the model at once by the indicator set above.
  view_->setSortingEnabled(true);

  status_ = new QLabel;
  status_->setObjectName("keyword_status");
  status_->setWordWrap(true);
  significance_ = new QComboBox;
  significance_->setObjectName("significance");
  // This item has no data, so currentData is invalid and apply_filter then sets no significance
  // limit.
  significance_->addItem(QStringLiteral("全部"));
  for (const double p : {0.05, 0.01, 0.001, 0.0001}) {
    // Each threshold is stored as the item's data and read back in apply_filter.
    significance_->addItem(QStringLiteral("p < %1").arg(p), p);
  }
  min_target_ = count_box("min_target");
  min_reference_ = count_box("min_reference");
  reference_file_button_ = new QPushButton(QStringLiteral("载入参照计数文件…"));
  reference_file_button_->setObjectName("reference_file");
  export_ = new QPushButton(QStringLiteral("导出…"));
  export_->setObjectName("export_keywords");

  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("显著性：")));
  bar->addWidget(significance_);
  bar->addSpacing(12);
  bar->addWidget(new QLabel(QStringLiteral("目标数量至少：")));
  bar->addWidget(min_target_);
  bar->addWidget(new QLabel(QStringLiteral("参照数量至少：")));
  bar->addWidget(min_reference_);
  bar->addStretch(1);
  bar->addWidget(reference_file_button_);
  bar->addWidget(export_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 0);
  layout->addLayout(bar);
  layout->addWidget(status_);
  layout->addWidget(view_, 1);

  // The filter controls only refilter the rows already compared; they never start a new
  // comparison.
  connect(significance_, &QComboBox::currentIndexChanged, this, &keyword_view::apply_filter);
  connect(min_target_, &QSpinBox::valueChanged, this, &keyword_view::apply_filter);
  connect(min_reference_, &QSpinBox::valueChanged, this, &keyword_view::apply_filter);
  // The button toggles. While a reference file is loaded, a click drops the file instead of
  // opening the dialog.
  connect(reference_file_button_, &QPushButton::clicked, this, [this] {
    if (reference_file_) {
      set_reference_file(std::nullopt);
      return;
    }
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("载入参照计数文件"), QString(),
        QStringLiteral("部分计数文件 (*.partial *.tsv *.txt);;所有文件 (*)"));
    // Cancelling the dialog gives an empty path and leaves the reference unchanged.
    if (!path.isEmpty()) set_reference_file(std::filesystem::path(path.toStdString()));
  });
  connect(export_, &QPushButton::clicked, this, [this] {
    const QString path = ask_export_path(this, QStringLiteral("导出关键词"));
    if (!path.isEmpty()) export_to(path);
  });
  update_status();
}

keyword_view::~keyword_view() = default;

// While the view is hidden, this only lets go of the old comparison. The new one is made on the
// next showEvent.
void keyword_view::set_sides(std::shared_ptr<const frequency_analysis> analysis,
                             std::vector<std::filesystem::path> reference_paths) {
  analysis_ = std::move(analysis);
  reference_paths_ = std::move(reference_paths);
  stale_ = true;
  compare_if_shown();
}

void keyword_view::set_reference_file(std::optional<std::filesystem::path> path) {
  reference_file_ = std::move(path);
  reference_file_button_->setText(reference_file_ ? QStringLiteral("不用参照计数文件")
                                                  : QStringLiteral("载入参照计数文件…"));
  stale_ = true;
  compare_if_shown();
}

void keyword_view::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  compare_if_shown();
}

// generation_ goes up on every stale call, even while hidden. That way a worker started earlier
// has its result ignored by show_comparison.
void keyword_view::compare_if_shown() {
  if (!stale_) return;
  // What is shown is out of date: it is let go (with the texts it holds), and so is any
  // comparison on its way.
  const std::uint64_t generation = ++generation_;
  // stale_ stays true here, so showEvent does the comparison later. Meanwhile the model releases
  // the old comparison and the texts it holds.
  if (!isVisible()) {
    model_->set_comparison(nullptr);
    return;
  }
  stale_ = false;
  // With nothing counted, the result is shown at once, with no worker. update_status then asks for
  // texts to be counted.
  if (!analysis_) {
    show_comparison(generation, nullptr, {});
    return;
  }
  // A comparison takes a fraction of a second: the one before is waited for.
  if (worker_.joinable()) worker_.join();
  // The request is copied into the lambda, so the worker never reads members that the GUI thread
  // may change.
  keyword_request request{analysis_, reference_paths_, reference_file_};
  status_->setText(QStringLiteral("正在比较…"));
  // invokeMethod with this as the context object runs the lambda on the view's thread, not on the
  // worker.
  worker_ = std::jthread([this, generation, request = std::move(request)] {
    std::shared_ptr<const keyword_comparison> comparison;
    QString error;
    try {
      // Errors thrown by compare_keywords become the error text, and the comparison is left null.
      comparison = compare_keywords(request);
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
    // The view joins this thread before it is destroyed.
    QMetaObject::invokeMethod(
        this, [=, this] { show_comparison(generation, comparison, error); }, Qt::QueuedConnection);
  });
}

void keyword_view::show_comparison(std::uint64_t generation,
                                   std::shared_ptr<const keyword_comparison> comparison,
                                   const QString& error) {
  // A newer comparison is on its way.
  if (generation != generation_) return;
  // error_ is set before update_status so that the status reports it. A null comparison empties
  // the table.
  error_ = error;
  model_->set_comparison(std::move(comparison));
  update_status();
  Q_EMIT compared();
}

// An invalid item data value, from 全部, becomes std::nullopt, which means no significance limit.
void keyword_view::apply_filter() {
  const QVariant p = significance_->currentData();
  model_->set_filter({p.isValid() ? std::optional(p.toDouble()) : std::nullopt,
                      min_target_->value(), min_reference_->value()});
  update_status();
}

void keyword_view::update_status() {
  const keyword_comparison* c = model_->comparison();
  QString text;
  if (!error_.isEmpty()) {
    text = QStringLiteral("无法比较：%1").arg(error_);
    // The hint about marking reference files is added only when neither a reference file nor any
    // reference texts were chosen.
    if (!reference_file_ && reference_paths_.empty()) {
      text += QStringLiteral(
          "\n在左侧“文本”列表的“参照”列中勾选作为参照语料的文件，其余文件即为目标语料；"
          "也可以载入一个部分计数文件作为参照。");
    }
  } else if (!c) {
    text = QStringLiteral("先添加文本并统计，再在“参照”列中勾选参照语料。");
  } else {
    const QString reference =
        reference_file_
            ? QStringLiteral("参照计数文件 %1（%2 个文件）")
                  .arg(QFileInfo(QString::fromStdString(reference_file_->string())).fileName())
                  .arg(c->reference_texts)
            : QStringLiteral("参照：%1 个文件").arg(c->reference_texts);
    text = QStringLiteral("目标：%1 个文件，%2 词次　｜　%3，%4 词次　｜　显示：%5 / %6 行")
               .arg(c->target_texts)
               .arg(number_text(c->target.kept_total()), reference,
                    number_text(c->reference.kept_total()), number_text(model_->rowCount()),
                    number_text(static_cast<std::int64_t>(c->rows.size())));
  }
  status_->setText(text);
  // Export is enabled only while a comparison is shown, so it is disabled after an error too.
  export_->setEnabled(c != nullptr);
}

bool keyword_view::export_to(const QString& path) {
  // cells keeps the shown rows and the comparison alive while the file is written, because its
  // rows are views into them.
  const keyword_cells cells = model_->export_rows();
  return write_table_file(this, path, cells.rows);
}

}  // namespace molan::workbench
