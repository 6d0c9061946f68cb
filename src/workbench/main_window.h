// The workbench's main window (墨岚工作台): the texts and options on the left, the filter bar
// and the counted table on the right, counting in the background with progress and cancel,
// copy and export of the rows shown, the concordance of an entry in a panel below, the
// keywords of the texts against those marked as reference in a tab of their own, and recent
// files and options kept in the settings.
#pragma once

#include <QMainWindow>

#include "workbench/count_runner.h"

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class QDockWidget;

namespace molan::workbench {

class concordance_panel;
class filter_bar;
class keyword_view;
class source_panel;
class word_table_model;

class main_window : public QMainWindow {
  Q_OBJECT

 public:
  explicit main_window(QWidget* parent = nullptr);
  ~main_window() override;

  // Adds files (and the text files in folders among them) and counts them all; encoding
  // empty: each file's own, told from its bytes.
  void open_paths(const QStringList& paths, const QString& encoding = {});
  // Counts the listed texts again.
  void recount();
  // Asks for a file name and exports the rows shown there.
  void export_shown();
  // Writes the rows shown to path in the format of its extension; a failure is shown in a
  // box. Returns whether the file was written.
  bool export_to(const QString& path);
  // Puts the selected rows on the clipboard, tab-separated, with the header.
  void copy_selected();
  // Shows the concordance of the entry in view row row of the table.
  void open_concordance(int row);

  word_table_model* model() const { return model_; }
  QTableView* table_view() const { return table_; }
  filter_bar* filters() const { return filters_; }
  source_panel* sources() const { return sources_; }
  concordance_panel* concordance() const { return concordance_; }
  keyword_view* keywords() const { return keywords_; }
  bool counting() const { return runner_.running(); }

 Q_SIGNALS:
  // A count was shown in the table.
  void counted();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Lets Ctrl+E export from the search field, where a line edit would take it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_menus();
  void ask_files();
  void ask_folder();
  void ask_stop_file();
  void show_result(const count_result& result);
  void show_progress(std::uint64_t done, std::uint64_t total);
  void update_title();
  // Gives the keyword view the texts counted and those marked as reference.
  void update_keywords();
  void update_status();
  void update_column_menu();
  void remember_recent(const QStringList& paths);
  void update_recent_menu();
  void open_help();
  std::vector<int> shown_columns() const;
  void save_settings() const;
  void load_settings();

  count_runner runner_;
  word_table_model* model_;
  QTableView* table_;
  filter_bar* filters_;
  source_panel* sources_;
  concordance_panel* concordance_;
  QDockWidget* concordance_dock_;
  keyword_view* keywords_;
  // The texts of the count shown, and their counts.
  std::shared_ptr<const frequency_analysis> analysis_;
  QLabel* status_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  QMenu* recent_menu_;
  QMenu* columns_menu_;
  QStringList counted_files_;
};

}  // namespace molan::workbench
