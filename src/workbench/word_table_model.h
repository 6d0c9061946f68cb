// The Qt table model over a word table: the sorted, filtered rows of table_rows as cells,
// computed when the view asks for them (no item per cell), plus the text of copied rows and
// the cells of an export.
#pragma once

#include <QAbstractTableModel>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "files/export_table.h"
#include "workbench/table_rows.h"

namespace molan::workbench {

// The rows of an exported table, with what their texts are views into.
struct export_table_cells {
  std::vector<export_row> rows;
  std::shared_ptr<const table_rows> table;  // its words and tags
  std::deque<std::string> texts;            // the other texts
};

class word_table_model : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit word_table_model(QObject* parent = nullptr);

  // Shows rows, with the current sort order and filter.
  void set_rows(std::shared_ptr<const table_rows> rows);
  // Shows table (prepared on this thread), with the current sort order and filter.
  void set_table(std::shared_ptr<const word_table> table);
  // Shows the rows that pass filter.
  void set_filter(const row_filter& filter);

  const word_table& table() const { return rows_->table(); }
  const row_filter& filter() const { return filter_; }
  const std::vector<column>& columns() const { return columns_; }
  // The table row shown in view row row.
  std::uint32_t table_row(int row) const { return shown_[static_cast<std::size_t>(row)]; }

  // The text of the given view rows and columns, tab-separated, header line first.
  QString copy_text(const std::vector<int>& rows, const std::vector<int>& columns) const;
  // Every row shown, header row first: 词语, 词性, 数量, 词频占比 as the command-line tool
  // writes them, then the other columns of shown_columns in their order. Counts and 序号
  // are whole numbers, 每百万词频 a number with two decimals, the rest texts.
  export_table_cells export_rows(const std::vector<int>& shown_columns) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  // Stable: equal keys keep the order of first occurrence.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 Q_SIGNALS:
  // The rows shown have changed (new table, filter or order).
  void shown_changed();

 private:
  QString title_of(const column& c) const;
  QVariant cell(const column& c, std::uint32_t row) const;
  void show_rows();

  std::shared_ptr<const table_rows> rows_;
  std::vector<column> columns_;
  row_filter filter_;
  int sort_column_ = 0;
  bool descending_ = false;
  std::vector<std::uint32_t> order_;  // every row, sorted
  std::vector<std::uint32_t> shown_;  // the rows of order_ that pass filter_
};

}  // namespace molan::workbench
