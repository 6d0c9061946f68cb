// The Qt table model of a keyword comparison: the rows that pass the filter by significance
// and counts, sorted by any column (by G², the largest first, at the start), with their
// figures written as molan-cli compare writes them, and whether the target uses each entry
// more or less often than the reference.
#pragma once

#include <QAbstractTableModel>
#include <memory>
#include <vector>

#include "files/export_table.h"
#include "workbench/keywords.h"

namespace molan::workbench {

// The rows of an exported keyword table, with what their texts are views into.
struct keyword_cells {
  std::vector<export_row> rows;
  std::vector<keyness_row> shown;
  std::shared_ptr<const keyword_comparison> comparison;
};

class keyword_model : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The columns: those of molan-cli compare's table, then 使用.
  static constexpr int use_column = 9;

  explicit keyword_model(QObject* parent = nullptr);

  // Shows the rows of comparison (none when null) that pass the filter.
  void set_comparison(std::shared_ptr<const keyword_comparison> comparison);
  void set_filter(const keyness_filter& filter);

  const keyword_comparison* comparison() const { return comparison_.get(); }
  const keyness_row& row(int r) const { return shown_[static_cast<std::size_t>(r)]; }
  // The rows shown, header row first: the columns of molan-cli compare's table, then 使用.
  keyword_cells export_rows() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  // Stable: equal keys keep the order by G².
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  void show_rows();

  std::shared_ptr<const keyword_comparison> comparison_;
  keyness_filter filter_;
  int sort_column_ = 6;
  bool descending_ = true;
  std::vector<keyness_row> shown_;
};

}  // namespace molan::workbench
