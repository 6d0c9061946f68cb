/*
 * main_window assembles the source panel, the filter bar, the word table with its picture tabs and
 * keyword view, a concordance dock and a status bar. When the source panel changes, recount starts
 * count_runner. The runner's progressed and finished signals drive show_progress and show_result.
 * show_result installs the rows in word_table_model, keeps the analysis for the concordance and
 * the keywords, and retitles the window. load_settings restores options at construction, and
 * save_settings stores them on close. Recent paths and dialog folders are also kept through
 * settings().
 */
#include "workbench/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDirIterator>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "workbench/concordance_panel.h"
#include "workbench/filter_bar.h"
#include "workbench/keyword_view.h"
#include "workbench/picture_tabs.h"
#include "workbench/source_panel.h"
#include "workbench/table_file.h"
#include "workbench/word_table_model.h"

namespace molan::workbench {
namespace {

const QString program_title = QStringLiteral("墨岚工作台");
// The number of recent paths kept.
constexpr int recent_count = 10;

// Each call makes a fresh QSettings under the same organization and application names, so every
// caller reads and writes the same store.
QSettings settings() { return QSettings(QStringLiteral("栖梧社"), program_title); }

// The files to count among paths: files as they are, and the .txt files below folders.
QStringList text_files_in(const QStringList& paths) {
  QStringList files;
  for (const QString& path : paths) {
    if (!QFileInfo(path).isDir()) {
      files << path;
      continue;
    }
    QStringList found;
    QDirIterator it(path, {QStringLiteral("*.txt"), QStringLiteral("*.TXT")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next();
    // Sorting makes the order independent of the order the directory is iterated in.
    found.sort();
    files << found;
  }
  return files;
}

QString number_text(std::int64_t n) {
  return QLocale(QLocale::Chinese, QLocale::China).toString(static_cast<qlonglong>(n));
}

// Widths that show each kind of column's title and usual contents whole.
int width_of(column_kind kind) {
  switch (kind) {
    case column_kind::number:
      return 80;
    case column_kind::word:
      return 170;
    case column_kind::tag:
      return 60;
    case column_kind::tag_name:
      return 170;
    case column_kind::count:
      return 90;
    case column_kind::share:
      return 130;
    case column_kind::per_million:
      return 110;
    case column_kind::file_count:
      return 140;
    case column_kind::documents:
      return 80;
  }
  // A value outside the enumerators gets 100.
  return 100;
}

}  // namespace

main_window::main_window(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(program_title);
  setAcceptDrops(true);

  model_ = new word_table_model(this);
  table_ = new QTableView;
  table_->setObjectName("table");
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  // Sorting starts by column 0, ascending.
  table_->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  table_->setSortingEnabled(true);

  filters_ = new filter_bar;
  sources_ = new source_panel;

  auto* right = new QWidget;
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(0, 0, 0, 0);
  right_layout->addWidget(filters_);
  auto* tabs = new picture_tabs(model_, table_);
  keywords_ = new keyword_view;
  tabs->addTab(keywords_, QStringLiteral("关键词"));
  right_layout->addWidget(tabs, 1);

  auto* splitter = new QSplitter;
  splitter->addWidget(sources_);
  splitter->addWidget(right);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({400, 880});
  splitter->setContentsMargins(6, 4, 6, 0);
  setCentralWidget(splitter);

  concordance_ = new concordance_panel;
  concordance_dock_ = new QDockWidget(QStringLiteral("语境"));
  concordance_dock_->setObjectName("concordance_dock");
  concordance_dock_->setWidget(concordance_);
  concordance_dock_->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                                 QDockWidget::DockWidgetFloatable);
  addDockWidget(Qt::BottomDockWidgetArea, concordance_dock_);
  // The dock stays hidden until a row is first activated.
  concordance_dock_->hide();

  status_ = new QLabel;
  status_->setObjectName("status");
  progress_ = new QProgressBar;
  // The range is 0 to 1000, so show_progress sets the value in thousandths of the total.
  progress_->setRange(0, 1000);
  progress_->setMinimumWidth(320);
  cancel_ = new QPushButton(QStringLiteral("取消"));
  cancel_->setObjectName("cancel");
  statusBar()->addWidget(status_, 1);
  statusBar()->addPermanentWidget(progress_);
  statusBar()->addPermanentWidget(cancel_);
  progress_->hide();
  cancel_->hide();

  build_menus();

  connect(filters_, &filter_bar::changed, model_, &word_table_model::set_filter);
  // Enter on a row or a double click activates it (so does a single click where the desktop
  // is set to open items so).
  connect(table_, &QTableView::activated, this,
          [this](const QModelIndex& index) { open_concordance(index.row()); });
  connect(model_, &word_table_model::shown_changed, this, &main_window::update_status);
  connect(model_, &QAbstractItemModel::modelReset, this, &main_window::update_column_menu);
  connect(sources_, &source_panel::changed, this, &main_window::recount);
  // Changing the reference marks only recompares the keywords; it does not recount the texts.
  connect(sources_, &source_panel::reference_changed, this, &main_window::update_keywords);
  connect(sources_, &source_panel::add_files_clicked, this, &main_window::ask_files);
  connect(sources_, &source_panel::add_folder_clicked, this, &main_window::ask_folder);
  connect(sources_, &source_panel::add_stop_file_clicked, this, &main_window::ask_stop_file);
  connect(&runner_, &count_runner::progressed, this, &main_window::show_progress);
  connect(&runner_, &count_runner::finished, this, &main_window::show_result);
  // idle hides the progress bar and the cancel button, however the run ended.
  connect(&runner_, &count_runner::idle, this, [this] {
    progress_->hide();
    cancel_->hide();
  });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    runner_.cancel();
    sources_->show_not_counted();
    status_->setText(QStringLiteral("已取消统计，表格保持上一次的结果。"));
  });

  // The filter lets Ctrl+E reach the export action while the search field has focus.
  filters_->search_field()->installEventFilter(this);
  // load_settings runs after the connections above. That way the restored filter reaches the model
  // through filter_bar::changed.
  load_settings();
  update_column_menu();
  update_status();
}

main_window::~main_window() = default;

void main_window::build_menus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
  file->addAction(QStringLiteral("打开文件…"), QKeySequence::Open, this, &main_window::ask_files);
  file->addAction(QStringLiteral("打开文件夹…"), this, &main_window::ask_folder);
  recent_menu_ = file->addMenu(QStringLiteral("最近打开"));
  file->addAction(QStringLiteral("添加停用词文件…"), this, &main_window::ask_stop_file);
  file->addSeparator();
  file->addAction(QStringLiteral("导出显示的行…"), QKeySequence(Qt::CTRL | Qt::Key_E), this,
                  &main_window::export_shown);
  file->addSeparator();
  file->addAction(QStringLiteral("退出"), QKeySequence(Qt::CTRL | Qt::Key_Q), this,
                  &QWidget::close);

  QMenu* edit = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
  edit->addAction(QStringLiteral("复制选中的行"), QKeySequence::Copy, this,
                  &main_window::copy_selected);
  edit->addAction(QStringLiteral("全选"), QKeySequence::SelectAll, table_, &QTableView::selectAll);
  edit->addAction(QStringLiteral("查找"), QKeySequence::Find, this, [this] {
    filters_->search_field()->setFocus(Qt::ShortcutFocusReason);
    filters_->search_field()->selectAll();
  });

  QMenu* view = menuBar()->addMenu(QStringLiteral("视图(&V)"));
  view->addAction(QStringLiteral("重新统计"), QKeySequence(Qt::Key_F5), this,
                  &main_window::recount);
  view->addAction(QStringLiteral("隐藏标点与空白"), filters_, &filter_bar::hide_punctuation);
  // A default row_filter turns every filter off.
  view->addAction(QStringLiteral("清除所有筛选"), this, [this] { filters_->set_filter({}); });
  columns_menu_ = view->addMenu(QStringLiteral("显示的列"));

  QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
  help->addAction(QStringLiteral("帮助文档"), QKeySequence::HelpContents, this,
                  &main_window::open_help);
  help->addAction(QStringLiteral("关于墨岚工作台"), this, [this] {
    QMessageBox::about(
        this, QStringLiteral("关于墨岚工作台"),
        QStringLiteral("墨岚工作台：统计中文文本的词频，筛选、排序并导出结果。\n栖梧社"));
  });
}

// The paths are remembered even when no text files are found in them.
void main_window::open_paths(const QStringList& paths, const QString& encoding) {
  remember_recent(paths);
  const QStringList files = text_files_in(paths);
  if (files.isEmpty()) {
    status_->setText(QStringLiteral("没有找到可以统计的文本文件。"));
    return;
  }
  // When add_files returns false, the recount is started here.
  if (!sources_->add_files(files, encoding)) recount();
}

void main_window::ask_files() {
  QSettings s = settings();
  const QStringList files = QFileDialog::getOpenFileNames(
      this, QStringLiteral("打开文本文件"), s.value("folders/open").toString(),
      QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
  if (files.isEmpty()) return;
  // The folder of the first chosen file becomes the next dialog's starting folder.
  s.setValue("folders/open", QFileInfo(files.first()).absolutePath());
  open_paths(files);
}

void main_window::ask_folder() {
  QSettings s = settings();
  const QString folder = QFileDialog::getExistingDirectory(
      this, QStringLiteral("打开文件夹（统计其中所有 .txt 文件）"),
      s.value("folders/open").toString());
  if (folder.isEmpty()) return;
  s.setValue("folders/open", folder);
  open_paths({folder});
}

void main_window::ask_stop_file() {
  QSettings s = settings();
  const QString file = QFileDialog::getOpenFileName(
      this, QStringLiteral("添加停用词文件"), s.value("folders/stop").toString(),
      QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
  if (file.isEmpty()) return;
  s.setValue("folders/stop", QFileInfo(file).absolutePath());
  sources_->add_stop_file(file);
}

void main_window::recount() {
  count_request request = sources_->request();
  // With no files, everything is cleared instead of counted. The running count is cancelled, the
  // table is emptied, and the analysis is dropped. Clearing the analysis also empties the keyword
  // view, and the title is reset.
  if (request.files.empty()) {
    runner_.cancel();
    model_->set_table(std::make_shared<const word_table>());
    analysis_.reset();
    concordance_->clear();
    update_keywords();
    counted_files_.clear();
    update_title();
    return;
  }
  sources_->show_counting();
  progress_->setValue(0);
  progress_->setFormat(QStringLiteral("正在统计…"));
  progress_->show();
  cancel_->show();
  runner_.start(std::move(request));
}

void main_window::show_progress(std::uint64_t done, std::uint64_t total) {
  const QLocale locale(QLocale::Chinese, QLocale::China);
  // total 0 gives 0. Otherwise the value is per mille, computed in 64 bits: for example, 3 MB done
  // of 12 MB gives 250.
  progress_->setValue(total == 0 ? 0 : static_cast<int>(done * 1000 / total));
  progress_->setFormat(QStringLiteral("已处理 %1 / %2")
                           .arg(locale.formattedDataSize(static_cast<qint64>(done)),
                                locale.formattedDataSize(static_cast<qint64>(total))));
}

void main_window::show_result(const count_result& result) {
  // Null rows means the count failed. The previous table, analysis and title are kept.
  if (!result.rows) {
    sources_->show_not_counted();
    status_->setText(QStringLiteral("统计失败：%1").arg(QString::fromStdString(result.error)));
    QMessageBox::warning(this, QStringLiteral("统计失败"),
                         QStringLiteral("无法统计，表格保持上一次的结果。\n%1")
                             .arg(QString::fromStdString(result.error)));
    return;
  }
  sources_->show_outcome(result.failures, result.encodings);
  sources_->show_user_dicts(result.user_dicts);
  model_->set_rows(result.rows);
  analysis_ = result.analysis;
  // The old concordance points into the previous analysis, so it is cleared.
  concordance_->clear();
  update_keywords();
  counted_files_.clear();
  for (const std::string& name : result.rows->table().file_names) {
    counted_files_ << QString::fromStdString(name);
  }
  update_title();
  Q_EMIT counted();
}

// The reference paths are converted to filesystem paths so compare_keywords can match them against
// each text's source path.
void main_window::update_keywords() {
  std::vector<std::filesystem::path> reference;
  for (const QString& path : sources_->reference_files())
    reference.emplace_back(path.toStdString());
  keywords_->set_sides(analysis_, std::move(reference));
}

// For example, three files give the program title, then the first file's name followed by 等 3 个文件.
void main_window::update_title() {
  if (counted_files_.isEmpty()) {
    setWindowTitle(program_title);
  } else if (counted_files_.size() == 1) {
    setWindowTitle(program_title + QStringLiteral(" — ") + QFileInfo(counted_files_[0]).fileName());
  } else {
    setWindowTitle(program_title + QStringLiteral(" — %1 等 %2 个文件")
                                       .arg(QFileInfo(counted_files_[0]).fileName())
                                       .arg(counted_files_.size()));
  }
}

void main_window::update_status() {
  const word_table& t = model_->table();
  status_->setText(
      QStringLiteral("统计词次：%1　｜　不同词条：%2　｜　显示：%3 行　｜　停用词去掉：%4 词次")
          .arg(number_text(t.kept_total), number_text(static_cast<std::int64_t>(t.size())),
               number_text(model_->rowCount()), number_text(t.stop_tokens())));
}

void main_window::update_column_menu() {
  const auto& columns = model_->columns();
  // The menu is rebuilt only when the number of columns changed. A reset with the same columns
  // keeps the menu and the columns already hidden.
  if (columns_menu_->actions().size() == static_cast<qsizetype>(columns.size())) return;
  columns_menu_->clear();
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
    // Each column gets at least its header's size hint, so a long title is never cut off.
    table_->setColumnWidth(c, std::max(width_of(columns[static_cast<std::size_t>(c)].kind),
                                       table_->horizontalHeader()->sectionSizeHint(c)));
    QAction* shown = columns_menu_->addAction(model_->headerData(c, Qt::Horizontal).toString());
    shown->setCheckable(true);
    shown->setChecked(!table_->isColumnHidden(c));
    connect(shown, &QAction::toggled, this,
            [this, c](bool on) { table_->setColumnHidden(c, !on); });
  }
}

// Columns are listed in visual order, so copying and exporting follow any columns the user dragged
// into a new place.
std::vector<int> main_window::shown_columns() const {
  std::vector<int> columns;
  const QHeaderView* header = table_->horizontalHeader();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (!header->isSectionHidden(logical)) columns.push_back(logical);
  }
  return columns;
}

void main_window::copy_selected() {
  std::vector<int> rows;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
    rows.push_back(index.row());
  }
  if (rows.empty()) return;
  // Selection order depends on how rows were clicked; sorting makes the copy follow the table's
  // order.
  std::sort(rows.begin(), rows.end());
  QApplication::clipboard()->setText(model_->copy_text(rows, shown_columns()));
  status_->setText(QStringLiteral("已复制 %1 行。").arg(rows.size()));
}

void main_window::open_concordance(int row) {
  // row is a shown row, and table_row maps it to the entry in the word table.
  if (!analysis_ || row < 0 || row >= model_->rowCount()) return;
  const word_table& t = model_->table();
  const std::uint32_t entry = model_->table_row(row);
  concordance_->show_entry(analysis_, QString::fromStdString(t.words[entry]),
                           QString::fromStdString(t.tags[entry]), t.counts[entry],
                           static_cast<unsigned>(sources_->threads()));
  if (concordance_dock_->isHidden()) {
    concordance_dock_->show();
    // On first showing, the dock is given two fifths of the window's height.
    resizeDocks({concordance_dock_}, {height() * 2 / 5}, Qt::Vertical);
  }
  concordance_dock_->raise();
}

void main_window::export_shown() {
  const QString path = ask_export_path(this, QStringLiteral("导出显示的行"));
  if (!path.isEmpty()) export_to(path);
}

bool main_window::export_to(const QString& path) {
  const export_table_cells cells = model_->export_rows(shown_columns());
  if (!write_table_file(this, path, cells.rows)) return false;
  status_->setText(QStringLiteral("已导出 %1 行到 %2").arg(model_->rowCount()).arg(path));
  return true;
}

// Each path moves to the front without a duplicate, so a later path in paths ends up first. The
// list is cut to recent_count entries. For example, recent [b, a] and paths [a, c] give [c, a, b].
void main_window::remember_recent(const QStringList& paths) {
  QSettings s = settings();
  QStringList recent = s.value("recent").toStringList();
  for (const QString& path : paths) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    recent.removeAll(absolute);
    recent.prepend(absolute);
  }
  s.setValue("recent", recent.mid(0, recent_count));
  update_recent_menu();
}

void main_window::update_recent_menu() {
  recent_menu_->clear();
  const QStringList recent = settings().value("recent").toStringList();
  for (const QString& path : recent) {
    // Each entry reopens its one path, which also moves it back to the front.
    recent_menu_->addAction(path, this, [this, path] { open_paths({path}); });
  }
  recent_menu_->setEnabled(!recent.isEmpty());
}

void main_window::open_help() {
  const QString docs = QCoreApplication::applicationDirPath() + QStringLiteral("/docs");
  const QString help = docs + QStringLiteral("/帮助.md");
  // When the help file is missing, the docs folder is opened instead.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo::exists(help) ? help : docs));
}

void main_window::save_settings() const {
  QSettings s = settings();
  s.setValue("window/geometry", saveGeometry());
  s.setValue("options/threads", sources_->threads());
  s.setValue("options/stop_files", sources_->stop_files());
  s.setValue("options/user_dicts", sources_->user_dicts());
  const row_filter f = filters_->filter();
  s.setValue("options/regex", f.regex);
  QStringList hidden;
  for (std::size_t g = 0; g < tag_group_count; ++g) {
    // Only the groups that are switched off are saved, as their indices.
    if (!f.groups[g]) hidden << QString::number(g);
  }
  s.setValue("options/hidden_groups", hidden);
  s.setValue("options/min_length", f.min_length);
  s.setValue("options/min_count", static_cast<qlonglong>(f.min_count));
}

void main_window::load_settings() {
  const QSettings s = settings();
  if (s.contains("options/threads")) sources_->set_threads(s.value("options/threads").toInt());
  // The blocker keeps the restored stop files and user dictionaries from emitting changed and
  // starting a count.
  const QSignalBlocker blocker(sources_);
  for (const QString& entry : s.value("options/stop_files").toStringList()) {
    const qsizetype tab = entry.indexOf('\t');
    // Each entry is a label, a tab, then the path. An entry with an empty label or a missing file
    // is skipped.
    if (tab > 0 && QFileInfo::exists(entry.mid(tab + 1))) {
      sources_->add_stop_file(entry.mid(tab + 1), entry.left(tab));
    }
  }
  QStringList user_dicts = s.value("options/user_dicts").toStringList();
  user_dicts.removeIf([](const QString& path) { return !QFileInfo::exists(path); });
  sources_->add_user_dicts(user_dicts);
  row_filter f;
  f.regex = s.value("options/regex", false).toBool();
  for (const QString& g : s.value("options/hidden_groups").toStringList()) {
    const auto group = g.toULongLong();
    // Indices at or beyond tag_group_count are ignored.
    if (group < tag_group_count) f.groups[group] = false;
  }
  f.min_length = s.value("options/min_length", 0).toInt();
  f.min_count = s.value("options/min_count", 0).toLongLong();
  filters_->set_filter(f);
  // With no stored geometry, as on a first run, the window opens maximized.
  if (!restoreGeometry(s.value("window/geometry").toByteArray())) {
    setWindowState(Qt::WindowMaximized);
  }
  update_recent_menu();
}

void main_window::dragEnterEvent(QDragEnterEvent* event) {
  // Any drag carrying URLs is accepted here; dropEvent keeps only the local files.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void main_window::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  open_paths(paths);
}

bool main_window::eventFilter(QObject* watched, QEvent* event) {
  // Ignoring the ShortcutOverride event and returning true stops the line edit from claiming
  // Ctrl+E, so the window's export shortcut fires instead.
  if (event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->keyCombination() == (Qt::CTRL | Qt::Key_E)) {
    event->ignore();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void main_window::closeEvent(QCloseEvent* event) {
  // Settings are saved before the count is cancelled and the concordance is cleared.
  save_settings();
  runner_.cancel();
  concordance_->clear();
  event->accept();
}

}  // namespace molan::workbench
