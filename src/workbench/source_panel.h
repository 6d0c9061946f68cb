// The side panel: the texts to count (name, size, encoding, state), the stop-word files, the
// user dictionaries and the number of threads, and which texts are the reference of the
// keywords. Any change that alters the count is announced with changed().
#pragma once

#include <QWidget>

#include "workbench/counting.h"

class QSpinBox;
class QTableWidget;

namespace molan::workbench {

class source_panel : public QWidget {
  Q_OBJECT

 public:
  explicit source_panel(QWidget* parent = nullptr);

  // Adds the files not yet listed, decoded with the encoding labelled encoding, or each
  // with its own, told from its bytes, when encoding is empty. Returns whether any was added.
  bool add_files(const QStringList& paths, const QString& encoding = {});
  // Adds a stop-word file decoded with the encoding labelled encoding.
  void add_stop_file(const QString& path, const QString& encoding = QStringLiteral("auto"));
  // Adds the user dictionaries not yet listed, after the others: they apply in list order.
  void add_user_dicts(const QStringList& paths);

  // What to count: the listed texts, stop-word files and threads.
  count_request request() const;
  QStringList files() const;
  // The texts marked as the reference of the keywords.
  QStringList reference_files() const;
  // Stop-word files as "encoding\tpath", the form the settings keep.
  QStringList stop_files() const;
  // The user dictionaries' paths, in the order they apply.
  QStringList user_dicts() const;
  int threads() const;
  void set_threads(int threads);

  // Shows in the state column which files could not be counted and why (in the tooltip),
  // and beside the choice of each file's own encoding the one it was read with (both by row;
  // empty: counted, not read).
  void show_outcome(const std::vector<std::string>& failures,
                    const std::vector<std::string>& encodings);
  // Shows beside each user dictionary how many entries it gave, and which of them can never
  // be cut out of a text (in the tooltip).
  void show_user_dicts(const std::vector<user_dict_summary>& summaries);
  // Marks every file as waiting to be counted.
  void show_counting();
  // Marks every file as not counted: the count was cancelled or failed as a whole.
  void show_not_counted();

 Q_SIGNALS:
  // The texts, their encodings, the stop-word files, the user dictionaries or the threads
  // changed.
  void changed();
  // Texts were marked as reference or unmarked: no change to the count.
  void reference_changed();
  void add_files_clicked();
  void add_folder_clicked();
  void add_stop_file_clicked();

 private:
  // Asks for user dictionaries with a file dialog and adds them.
  void ask_user_dicts();
  // Writes state in every file's state column.
  void show_state(const QString& state);

  QTableWidget* files_;
  QTableWidget* stop_files_;
  QTableWidget* user_dicts_;
  QSpinBox* threads_;
};

}  // namespace molan::workbench
