// The Qt table model of a concordance: one row per line, with its file, line, offset, left
// context (aligned to the right, on the word), word and right context, read from the texts
// when the view asks for them. Lines are added as a search finds them; sorting is asked of
// whoever owns the model (it takes a while on a long concordance) and shown once done.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

#include "analysis/concordance.h"
#include "files/export_table.h"

namespace molan::workbench {

// The rows of an exported concordance, with the texts they are views into.
struct concordance_cells {
  std::vector<export_row> rows;
  std::deque<std::string> texts;
};

class concordance_model : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum column { file_column, line_column, offset_column, left_column, word_column, right_column };

  explicit concordance_model(QObject* parent = nullptr);

  // Shows no line; the lines to come, about expected_lines of them, are of texts named
  // file_names (by index).
  void clear(QStringList file_names, std::size_t expected_lines = 0);
  // Adds lines after those shown; reader reads their words and contexts.
  void add_lines(std::shared_ptr<const concordance> reader,
                 const std::vector<concordance_line>& lines);
  // Shows the lines of all, in their order, or from the last when descending.
  void show_all(std::shared_ptr<const concordance> all, bool descending);
  // Reads the lines shown, which are those of all in their order, from all from now on.
  void keep_all(std::shared_ptr<const concordance> all);

  // The line shown in row.
  const concordance_line& line(int row) const;
  // Every line shown, header row first: 文件 (as counted), 行, 位置, 左语境, 词语, 右语境.
  concordance_cells export_rows() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  // Sends sort_asked: the file, line and offset columns sort by position, the word too, the
  // contexts by their characters nearest the word.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 Q_SIGNALS:
  void sort_asked(molan::concordance_order order, bool descending);

 private:
  const std::vector<concordance_line>& lines() const {
    return all_in_reader_ ? reader_->lines() : found_so_far_;
  }

  QStringList file_names_;
  // Lines shown while a search adds them, read with reader_; once all are found, those of
  // reader_ itself, so that they are held once.
  std::shared_ptr<const concordance> reader_;
  std::vector<concordance_line> found_so_far_;
  bool all_in_reader_ = false;
  bool descending_ = false;
};

}  // namespace molan::workbench
