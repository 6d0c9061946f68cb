/*
 * Builds a side panel of three tables (texts, stop-word files and user dictionaries) plus a thread
 * spin box, and reads them back as a count_request. Every row keeps its absolute path as
 * Qt::UserRole data of its first cell. Encoding cells hold a QComboBox whose item data is the
 * encoding label; the item text is only for display. Adding or removing rows, changing an encoding
 * or changing the thread count emits changed(), while ticking a reference box emits
 * reference_changed() instead. After a count, show_outcome and show_user_dicts write results back
 * by row, and show_counting and show_not_counted reset the state column of every text.
 */
#include "workbench/source_panel.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

namespace molan::workbench {
namespace {

// Column indexes of the texts table, in the order of the titles given to list_of in the
// constructor; path_at reads column 0, which is name_column.
enum file_column { name_column, size_column, encoding_column, state_column, reference_column };

// The encoding label of the automatic choice as a QString; it is that choice's item data, while
// its displayed text comes from auto_text.
const QString auto_label = QString::fromUtf8(auto_encoding.data(), auto_encoding.size());

// What the choice of each file's own encoding shows: with the label it was last read with.
QString auto_text(const QString& detected = {}) {
  // With an empty label the text is the bare 自动检测; with "UTF-8" it becomes 自动检测（UTF-8）.
  return detected.isEmpty() ? QStringLiteral("自动检测")
                            : QStringLiteral("自动检测（%1）").arg(detected);
}

// A choice of the encoding labels, each item's data its label, the one labelled selected
// current.
QComboBox* encoding_box(const QString& selected) {
  auto* box = new QComboBox;
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (const std::string& choice : encoding_choices()) {
    const QString label = QString::fromStdString(choice);
    // Only the automatic choice shows text that differs from its data; every item's data stays its
    // label, so encoding_at returns auto_label, never the displayed text.
    box->addItem(label == auto_label ? auto_text() : label, label);
  }
  // findData gives -1 when no item carries selected, so an unknown label falls back to the first
  // item.
  box->setCurrentIndex(std::max(0, box->findData(selected)));
  return box;
}

QComboBox* box_at(const QTableWidget* table, int row, int column) {
  // Precondition: the cell holds a widget made by encoding_box; the static_cast checks nothing, so
  // only encoding columns may be passed.
  return static_cast<QComboBox*>(table->cellWidget(row, column));
}

QString encoding_at(const QTableWidget* table, int row, int column) {
  return box_at(table, row, column)->currentData().toString();
}

QString path_at(const QTableWidget* table, int row) {
  // Column 0 shows only the file name; the full path lives in its UserRole data, set by name_item.
  return table->item(row, 0)->data(Qt::UserRole).toString();
}

QTableWidget* list_of(const QStringList& titles) {
  auto* table = new QTableWidget(0, static_cast<int>(titles.size()));
  table->setHorizontalHeaderLabels(titles);
  table->verticalHeader()->hide();
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < titles.size(); ++c) {
    table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  }
  return table;
}

// Removes the selected rows of table; returns whether any was removed.
bool remove_selected(QTableWidget* table) {
  const auto rows = table->selectionModel()->selectedRows();
  std::vector<int> numbers;
  for (const QModelIndex& index : rows) numbers.push_back(index.row());
  // Rows are removed from the highest down, so each removal leaves the indexes still waiting
  // unchanged: with rows 1 and 3 selected, 3 goes first, then 1; removing 1 first would shift the
  // old row 3 to 2 and delete the old row 4 instead.
  std::sort(numbers.rbegin(), numbers.rend());
  for (const int row : numbers) table->removeRow(row);
  // An empty selection returns false, so the callers emit no changed().
  return !numbers.empty();
}

// A group named title: list, with a row of buttons under it.
QGroupBox* file_group(const QString& title, QTableWidget* list,
                      std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  for (QPushButton* button : buttons) row->addWidget(button);
  auto* group = new QGroupBox(title);
  // The layout is installed on group, so the list and buttons added to it become the group's
  // children and are deleted with it.
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(list);
  layout->addLayout(row);
  return group;
}

QTableWidgetItem* name_item(const QString& path) {
  auto* item = new QTableWidgetItem(QFileInfo(path).fileName());
  // Two files with the same name in different folders look alike in the list but differ in this
  // data and in the tooltip.
  item->setData(Qt::UserRole, path);
  item->setToolTip(path);
  return item;
}

}  // namespace

source_panel::source_panel(QWidget* parent) : QWidget(parent) {
  files_ = list_of({"文件", "大小", "编码", "状态", "参照"});
  files_->setObjectName("files");
  files_->horizontalHeaderItem(reference_column)
      ->setToolTip("勾选的文件是关键词比较的参照语料，其余文件是目标语料");
  stop_files_ = list_of({"停用词文件", "编码"});
  stop_files_->setObjectName("stop_files");
  user_dicts_ = list_of({"用户词典", "词条"});
  user_dicts_->setObjectName("user_dicts");
  threads_ = new QSpinBox;
  threads_->setObjectName("threads");
  threads_->setRange(1, 256);
  // hardware_concurrency() may return 0 when it cannot tell, hence the floor of 1; a figure above
  // 256 is clamped by the range. This runs before the valueChanged connection, so it emits
  // nothing.
  threads_->setValue(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));

  auto* add_file = new QPushButton("添加文件…");
  auto* add_folder = new QPushButton("添加文件夹…");
  auto* remove_file = new QPushButton("移除");
  auto* add_stop = new QPushButton("添加停用词文件…");
  auto* remove_stop = new QPushButton("移除");
  auto* add_user_dict = new QPushButton("添加用户词典…");
  add_user_dict->setObjectName("add_user_dict");
  auto* remove_user_dict = new QPushButton("移除");

  auto* threads_row = new QHBoxLayout;
  threads_row->addWidget(new QLabel("线程数："));
  threads_row->addWidget(threads_);
  threads_row->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(file_group("文本", files_, {add_file, add_folder, remove_file}), 3);
  // Below the texts, one group of the same kind for each list of files that changes how
  // they are cut and counted.
  layout->addWidget(file_group("停用词", stop_files_, {add_stop, remove_stop}), 1);
  layout->addWidget(file_group("用户词典", user_dicts_, {add_user_dict, remove_user_dict}), 1);
  layout->addLayout(threads_row);

  // The add buttons for texts and stop-word files only pass the click on as a signal; a listener
  // asks for the paths and calls add_files or add_stop_file. User dictionaries are asked for here,
  // in ask_user_dicts.
  connect(add_file, &QPushButton::clicked, this, &source_panel::add_files_clicked);
  connect(add_folder, &QPushButton::clicked, this, &source_panel::add_folder_clicked);
  connect(add_stop, &QPushButton::clicked, this, &source_panel::add_stop_file_clicked);
  connect(remove_file, &QPushButton::clicked, this, [this] {
    if (remove_selected(files_)) Q_EMIT changed();
  });
  connect(remove_stop, &QPushButton::clicked, this, [this] {
    if (remove_selected(stop_files_)) Q_EMIT changed();
  });
  connect(add_user_dict, &QPushButton::clicked, this, &source_panel::ask_user_dicts);
  connect(remove_user_dict, &QPushButton::clicked, this, [this] {
    if (remove_selected(user_dicts_)) Q_EMIT changed();
  });
  connect(threads_, &QSpinBox::valueChanged, this, &source_panel::changed);
  // itemChanged also fires when show_outcome or show_state rewrite the state column, so only the
  // reference column's check boxes raise reference_changed().
  connect(files_, &QTableWidget::itemChanged, this, [this](const QTableWidgetItem* item) {
    if (item->column() == reference_column) Q_EMIT reference_changed();
  });
}

void source_panel::ask_user_dicts() {
  const QStringList listed = user_dicts();
  // The dialog opens in the folder of the last listed dictionary; with none listed, the empty
  // folder leaves the choice to QFileDialog.
  const QString folder = listed.isEmpty() ? QString() : QFileInfo(listed.back()).absolutePath();
  const QStringList paths = QFileDialog::getOpenFileNames(
      this, QStringLiteral("添加用户词典"), folder,
      QStringLiteral("用户词典（UTF-8 文本文件） (*.txt *.dict);;所有文件 (*)"));
  // Cancelling gives an empty list, which adds nothing and emits nothing.
  add_user_dicts(paths);
}

void source_panel::add_user_dicts(const QStringList& paths) {
  bool added = false;
  for (const QString& path : paths) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // user_dicts() is read again on each pass, so a path repeated within paths, or equal once made
    // absolute, is listed only once.
    if (user_dicts().contains(absolute)) continue;
    const int row = user_dicts_->rowCount();
    user_dicts_->insertRow(row);
    user_dicts_->setItem(row, 0, name_item(absolute));
    // An empty item now, so show_user_dicts always finds one to write the entry count into.
    user_dicts_->setItem(row, 1, new QTableWidgetItem);
    added = true;
  }
  // One changed() for the whole call, however many rows were added.
  if (added) Q_EMIT changed();
}

bool source_panel::add_files(const QStringList& paths, const QString& encoding) {
  // Paths listed before this call; new paths are compared as absolute paths, so relative and
  // absolute spellings of one file match.
  const QStringList listed = files();
  bool added = false;
  for (const QString& path : paths) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (listed.contains(absolute)) continue;
    const int row = files_->rowCount();
    files_->insertRow(row);
    files_->setItem(row, name_column, name_item(absolute));
    // The size is read once, when the row is added, and formatted by the locale, e.g. 1536 bytes
    // as 1.50 KiB; a file that cannot be found shows 0 bytes.
    auto* size = new QTableWidgetItem(QLocale().formattedDataSize(QFileInfo(absolute).size()));
    size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    files_->setItem(row, size_column, size);
    auto* box = encoding_box(encoding.isEmpty() ? auto_label : encoding);
    files_->setCellWidget(row, encoding_column, box);
    // An empty item, so show_state and show_outcome always have one to write into.
    files_->setItem(row, state_column, new QTableWidgetItem);
    auto* reference = new QTableWidgetItem;
    reference->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // The check state is set before the item is placed in the table, so adding a row raises no
    // itemChanged and no reference_changed().
    reference->setCheckState(Qt::Unchecked);
    files_->setItem(row, reference_column, reference);
    // A change of a row's encoding changes what is counted, so it is announced like an added file;
    // the box belongs to the table after setCellWidget and goes with its row.
    connect(box, &QComboBox::currentIndexChanged, this, &source_panel::changed);
    added = true;
  }
  if (added) Q_EMIT changed();
  return added;
}

void source_panel::add_stop_file(const QString& path, const QString& encoding) {
  // No check against the list: each call adds a row and emits changed(), even for a path already
  // listed.
  const int row = stop_files_->rowCount();
  stop_files_->insertRow(row);
  stop_files_->setItem(row, 0, name_item(QFileInfo(path).absoluteFilePath()));
  // A label that no choice carries falls back to the first item, as in encoding_box.
  auto* box = encoding_box(encoding);
  stop_files_->setCellWidget(row, 1, box);
  connect(box, &QComboBox::currentIndexChanged, this, &source_panel::changed);
  Q_EMIT changed();
}

void source_panel::show_user_dicts(const std::vector<user_dict_summary>& summaries) {
  for (int row = 0; row < user_dicts_->rowCount(); ++row) {
    const QString path = path_at(user_dicts_, row);
    // A row is matched to its summary by comparing the summary's path, as a string, with the row's
    // absolute path; rows without a summary keep the text they had.
    const auto summary = std::find_if(summaries.begin(), summaries.end(), [&](const auto& s) {
      return QString::fromStdString(s.file.string()) == path;
    });
    if (summary == summaries.end()) continue;
    // For 120 entries with 2 that can never be cut, the cell reads 120 条，2 条无法匹配 and the tooltip
    // holds the heading line followed by one 第 n 行 line for each.
    QString text = QStringLiteral("%1 条").arg(summary->entries);
    QStringList never_cut;
    for (const never_cut_entry& entry : summary->never_cut) {
      never_cut << QStringLiteral("第 %1 行：“%2”")
                       .arg(entry.line)
                       .arg(QString::fromStdString(entry.word));
    }
    if (!never_cut.isEmpty()) {
      text += QStringLiteral("，%1 条无法匹配").arg(never_cut.size());
      never_cut.prepend(
          QStringLiteral("这些词条含有空格或不能成词的字符，永远不会从文本中切分出来："));
    }
    QTableWidgetItem* item = user_dicts_->item(row, 1);
    item->setText(text);
    // With nothing that can never be cut, the join is empty and any earlier tooltip is cleared.
    item->setToolTip(never_cut.join('\n'));
  }
}

// Entries follow table order, so index i of request.files is row i of the list; show_outcome reads
// failures and encodings with the same indexing. Reference marks are not part of the request.
count_request source_panel::request() const {
  count_request request;
  for (int row = 0; row < files_->rowCount(); ++row) {
    request.files.push_back({path_at(files_, row).toStdString(),
                             encoding_at(files_, row, encoding_column).toStdString()});
  }
  for (int row = 0; row < stop_files_->rowCount(); ++row) {
    request.stop_files.push_back(
        {path_at(stop_files_, row).toStdString(), encoding_at(stop_files_, row, 1).toStdString()});
  }
  for (const QString& path : user_dicts()) request.user_dicts.emplace_back(path.toStdString());
  request.threads = static_cast<unsigned>(threads_->value());
  return request;
}

QStringList source_panel::files() const {
  QStringList paths;
  for (int row = 0; row < files_->rowCount(); ++row) paths << path_at(files_, row);
  return paths;
}

QStringList source_panel::reference_files() const {
  QStringList paths;
  for (int row = 0; row < files_->rowCount(); ++row) {
    if (files_->item(row, reference_column)->checkState() == Qt::Checked)
      paths << path_at(files_, row);
  }
  return paths;
}

QStringList source_panel::stop_files() const {
  QStringList entries;
  for (int row = 0; row < stop_files_->rowCount(); ++row) {
    // Each entry is the encoding label, a tab, then the path, e.g. auto, a tab and the file's
    // absolute path.
    entries << encoding_at(stop_files_, row, 1) + '\t' + path_at(stop_files_, row);
  }
  return entries;
}

QStringList source_panel::user_dicts() const {
  QStringList paths;
  for (int row = 0; row < user_dicts_->rowCount(); ++row) paths << path_at(user_dicts_, row);
  return paths;
}

int source_panel::threads() const { return threads_->value(); }

void source_panel::set_threads(int threads) {
  // The blocker suppresses valueChanged while it lives, so restoring a value raises no changed();
  // it unblocks on leaving scope. Values outside 1 to 256 are clamped.
  const QSignalBlocker blocker(threads_);
  threads_->setValue(threads);
}

void source_panel::show_outcome(const std::vector<std::string>& failures,
                                const std::vector<std::string>& encodings) {
  for (int row = 0; row < files_->rowCount(); ++row) {
    const auto at = static_cast<std::size_t>(row);
    // A row past the end of failures, or with an empty message, is shown as counted.
    const bool failed = at < failures.size() && !failures[at].empty();
    QComboBox* box = box_at(files_, row, encoding_column);
    // The automatic choice names the detected encoding only while it is selected and encodings has
    // an entry for the row: an entry "UTF-8" shows 自动检测（UTF-8）, and any other case gives the bare
    // text. Only item 0's text changes, so the data encoding_at reads is untouched.
    const bool told = box->currentData() == auto_label && at < encodings.size();
    box->setItemText(0, auto_text(told ? QString::fromStdString(encodings[at]) : QString()));
    auto* item = files_->item(row, state_column);
    // The reason is long: it stays in the tooltip, so that the list keeps its width.
    item->setText(failed ? QStringLiteral("无法读取") : QStringLiteral("已统计"));
    item->setToolTip(failed ? QString::fromStdString(failures[at]) : QString());
    // A default QBrush restores the style's colour after a red failure.
    item->setForeground(failed ? QBrush(Qt::red) : QBrush());
  }
}

void source_panel::show_counting() { show_state(QStringLiteral("统计中")); }

void source_panel::show_not_counted() { show_state(QStringLiteral("未统计")); }

void source_panel::show_state(const QString& state) {
  for (int row = 0; row < files_->rowCount(); ++row) {
    QTableWidgetItem* item = files_->item(row, state_column);
    item->setText(state);
    // Clearing the tooltip and colour removes what show_outcome left on failed rows.
    item->setToolTip(QString());
    item->setForeground(QBrush());
  }
}

}  // namespace molan::workbench
