/*
 * Presents a shared keyword_comparison as a Qt table. set_comparison, set_filter and sort each
 * store their input and then call show_rows. show_rows copies the rows that pass filter_keywords,
 * stable-sorts the copy by the chosen column and direction, and resets the model. Cell texts come
 * from keyness_table, so they match the exported table. The 使用 column, and its colour, are added
 * here. export_rows hands back the shown rows and the comparison together with the cells built
 * from them.
 */
#include "workbench/keyword_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <span>

#include "workbench/visible_text.h"

namespace molan::workbench {
namespace {

// One column for each entry of keyness_header, then one more for 使用.
constexpr int column_count = std::size(keyness_header) + 1;

QString text_of(std::string_view text) { return qstring_of(text); }

// A value outside the three enumerators gives an empty string.
QString use_text(keyness_use use) {
  switch (use) {
    case keyness_use::overused:
      return QStringLiteral("多用");
    case keyness_use::underused:
      return QStringLiteral("少用");
    case keyness_use::even:
      return QStringLiteral("持平");
  }
  return {};
}

// The value that column of row sorts by: a number, or for the word and tag their text.
double number_in(const keyness_row& row, int column) {
  switch (column) {
    case 2:
      return static_cast<double>(row.target_count);
    case 3:
      return static_cast<double>(row.reference_count);
    case 4:
      return row.target_per_million;
    case 5:
      return row.reference_per_million;
    case 6:
      return row.log_likelihood;
    case 7:
      return row.p_value;
    case 8:
      return row.log_ratio;
    // Columns 0 and 1 never get here from show_rows, because key_less handles them itself. So in
    // practice only the use column reaches this branch, and it orders by the enum's integer value.
    default:
      return static_cast<double>(row.use);
  }
}

}  // namespace

keyword_model::keyword_model(QObject* parent) : QAbstractTableModel(parent) {}

void keyword_model::set_comparison(std::shared_ptr<const keyword_comparison> comparison) {
  comparison_ = std::move(comparison);
  show_rows();
}

void keyword_model::set_filter(const keyness_filter& filter) {
  filter_ = filter;
  show_rows();
}

// The reset brackets the whole rebuild, so attached views never read shown_ while it is half
// built. With no comparison, shown_ stays empty.
void keyword_model::show_rows() {
  beginResetModel();
  shown_.clear();
  if (comparison_) shown_ = filter_keywords(comparison_->rows, filter_);
  // The column is copied into a local so the lambda captures it by value.
  const int column = sort_column_;
  const auto key_less = [column](const keyness_row& a, const keyness_row& b) {
    if (column == 0) return a.word.word < b.word.word;
    if (column == 1) return a.word.cixing < b.word.cixing;
    return number_in(a, column) < number_in(b, column);
  };
  // The rows come by G² from the largest; a stable sort keeps that order among equal keys.
  if (descending_) {
    // Descending order is made by swapping the arguments rather than by reversing an ascending
    // sort. Reversing would flip rows with equal keys, while swapping keeps them in their G²
    // order.
    std::ranges::stable_sort(shown_, [&](const auto& a, const auto& b) { return key_less(b, a); });
  } else {
    std::ranges::stable_sort(shown_, key_less);
  }
  endResetModel();
}

// cells takes its own copies of shown_ and comparison_ first. keyness_table is then run on
// cells.shown, so the texts in cells.rows point into data that cells itself keeps alive.
keyword_cells keyword_model::export_rows() const {
  keyword_cells cells{{}, shown_, comparison_};
  cells.rows = keyness_table(cells.shown);
  // These are static so the string_views appended below stay valid after this call returns.
  static const std::string use_title = "使用";
  static const std::string uses[] = {use_text(keyness_use::overused).toStdString(),
                                     use_text(keyness_use::underused).toStdString(),
                                     use_text(keyness_use::even).toStdString()};
  // rows[0] is the header row, and data row r is rows[r + 1].
  cells.rows[0].emplace_back(std::string_view(use_title));
  for (std::size_t r = 0; r < cells.shown.size(); ++r) {
    // The use's integer value is the index into uses.
    cells.rows[r + 1].emplace_back(std::string_view(uses[static_cast<int>(cells.shown[r].use)]));
  }
  return cells;
}

int keyword_model::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int keyword_model::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : column_count;
}

// Numeric cells are formatted by building a one-row keyness table and reading cell c of its single
// data row, table[1]. For example, column 6 shows this row's G² exactly as an export would.
QVariant keyword_model::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const keyness_row& r = row(index.row());
  const int c = index.column();
  if (role == Qt::DisplayRole) {
    if (c == use_column) return use_text(r.use);
    // The word is shown through visible_word instead of the keyness cell text.
    if (c == 0) return visible_word(r.word.word);
    // The figures as molan-cli compare writes them.
    const std::vector<export_row> table = keyness_table(std::span(&r, 1));
    return QString::fromStdString(cell_text(table[1][static_cast<std::size_t>(c)]));
  }
  if (role == Qt::TextAlignmentRole) {
    // The word, tag and use columns are left-aligned; the figures are right-aligned.
    return QVariant::fromValue(c < 2 || c == use_column ? Qt::AlignLeft | Qt::AlignVCenter
                                                        : Qt::AlignRight | Qt::AlignVCenter);
  }
  // Rows marked even keep the default text colour.
  if (role == Qt::ForegroundRole && c == use_column && r.use != keyness_use::even) {
    return QBrush(r.use == keyness_use::overused ? QColor(0xB0, 0x30, 0x20)
                                                 : QColor(0x20, 0x50, 0xA0));
  }
  return {};
}

QVariant keyword_model::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == use_column) return QStringLiteral("使用");
  // Sections outside 0 to use_column have no header.
  if (section < 0 || section >= use_column) return {};
  return text_of(keyness_header[section]);
}

// The view calls this when a header is clicked. Each call refilters and re-sorts everything
// through show_rows.
void keyword_model::sort(int column, Qt::SortOrder order) {
  sort_column_ = column;
  descending_ = order == Qt::DescendingOrder;
  show_rows();
}

}  // namespace molan::workbench
