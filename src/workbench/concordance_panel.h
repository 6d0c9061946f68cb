// The 语境 panel: the concordance of the entry chosen in the table, its lines shown as they
// are found, sortable by position or by either context, with the width of the contexts
// settable, and exported like the table.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "analysis/concordance.h"
#include "analysis/frequency_analysis.h"
#include "workbench/concordance_runner.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

namespace molan::workbench {

class concordance_model;

class concordance_panel : public QWidget {
  Q_OBJECT

 public:
  explicit concordance_panel(QWidget* parent = nullptr);

  // Finds the lines of word tagged tag, of which the count counted count, in analysis's
  // texts, cutting on threads; the search running is cancelled.
  void show_entry(std::shared_ptr<const frequency_analysis> analysis, const QString& word,
                  const QString& tag, std::int64_t count, unsigned threads);
  // Stops the search and shows nothing.
  void clear();
  // Writes the lines shown to path in the format of its extension; a failure is shown in a
  // box. Returns whether the file was written.
  bool export_to(const QString& path);

  concordance_model* model() const { return model_; }
  QTableView* view() const { return view_; }
  QSpinBox* context_box() const { return context_; }
  // Whether a search or a sort is running.
  bool busy() const { return runner_.running(); }

 Q_SIGNALS:
  // The first lines of a search are shown, ms milliseconds after it was asked for.
  void first_lines_shown(qint64 ms);
  // Every line of the search is shown, in the order asked for.
  void settled();

 private:
  void start_search();
  void add_lines(const std::shared_ptr<const concordance>& reader,
                 const std::vector<concordance_line>& lines);
  void show_found(const std::shared_ptr<const concordance>& all);
  void sort_lines(concordance_order order, bool descending);
  void show_sorted(const std::shared_ptr<const concordance>& all, concordance_order order);
  void update_status();

  concordance_runner runner_;
  std::shared_ptr<const frequency_analysis> analysis_;
  concordance_query query_;
  std::int64_t count_ = 0;
  unsigned threads_ = 1;
  std::shared_ptr<const concordance> found_;  // every line, in position order
  concordance_order order_ = concordance_order::position;
  bool descending_ = false;
  QElapsedTimer since_asked_;
  bool first_shown_ = false;
  QString failure_;

  concordance_model* model_;
  QTableView* view_;
  QLabel* status_;
  QSpinBox* context_;
  QPushButton* export_;
};

}  // namespace molan::workbench
