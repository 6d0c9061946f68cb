/*
 * Serves a concordance to Qt views as a table. It stores only line records and reads each row's
 * contexts and word from the shared concordance reader when a view asks. While a search runs,
 * add_lines appends the lines it reports to found_so_far_. show_all and keep_all then switch to
 * the reader's own line list, so the records are held once. sort does no sorting itself: it emits
 * sort_asked, and show_all later displays a finished concordance, in its order or reversed.
 */
#include "workbench/concordance_model.h"

#include <QFileInfo>
#include <QFont>

#include "workbench/visible_text.h"

namespace molan::workbench {
namespace {

// The count of these titles sets columnCount, and their order matches the column enum, so
// headerData and export_rows label the same columns.
const QStringList titles = {QStringLiteral("文件"), QStringLiteral("行"),
                            QStringLiteral("位置"), QStringLiteral("左语境"),
                            QStringLiteral("词语"), QStringLiteral("右语境")};

// The pointer and length are passed explicitly, so the view need not be null-terminated.
QString text_of(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

concordance_model::concordance_model(QObject* parent) : QAbstractTableModel(parent) {}

void concordance_model::clear(QStringList file_names, std::size_t expected_lines) {
  beginResetModel();
  file_names_ = std::move(file_names);
  reader_.reset();
  // Assigning a fresh vector drops the old capacity before the reserve, which clear() would have
  // kept.
  found_so_far_ = {};
  found_so_far_.reserve(expected_lines);
  all_in_reader_ = false;
  descending_ = false;
  endResetModel();
}

void concordance_model::add_lines(std::shared_ptr<const concordance> reader,
                                  const std::vector<concordance_line>& lines) {
  // Returns early because beginInsertRows with a last row of first - 1 would report an invalid
  // range.
  if (lines.empty()) return;
  // The count is taken before appending, so the new rows follow the old ones: with 40 shown and 10
  // new, rows 40 to 49 are inserted.
  const int first = rowCount();
  beginInsertRows({}, first, first + static_cast<int>(lines.size()) - 1);
  reader_ = std::move(reader);
  found_so_far_.insert(found_so_far_.end(), lines.begin(), lines.end());
  endInsertRows();
}

void concordance_model::show_all(std::shared_ptr<const concordance> all, bool descending) {
  beginResetModel();
  reader_ = std::move(all);
  found_so_far_ = {};
  all_in_reader_ = true;
  descending_ = descending;
  endResetModel();
}

// No reset is signalled because the rows stay the same lines in the same order; only their storage
// moves to the reader, and descending_ is left as it was.
void concordance_model::keep_all(std::shared_ptr<const concordance> all) {
  reader_ = std::move(all);
  found_so_far_ = {};
  all_in_reader_ = true;
}

const concordance_line& concordance_model::line(int row) const {
  const auto at = static_cast<std::size_t>(row);
  const std::vector<concordance_line>& shown = lines();
  // Descending maps row 0 to the last line: with 5 lines, row 1 reads index 3.
  return shown[descending_ ? shown.size() - 1 - at : at];
}

concordance_cells concordance_model::export_rows() const {
  concordance_cells cells;
  export_row header;
  for (const QString& title : titles)
    header.emplace_back(cells.texts.emplace_back(title.toStdString()));
  cells.rows.push_back(std::move(header));
  std::vector<std::string_view> names;
  // Full names are exported, while the file column of data shows only the file name.
  for (const QString& name : file_names_)
    names.push_back(cells.texts.emplace_back(name.toStdString()));
  for (int row = 0; row < rowCount(); ++row) {
    const concordance_line& l = line(row);
    cells.rows.push_back(
        {names[l.file], static_cast<std::int64_t>(l.line), static_cast<std::int64_t>(l.offset),
         std::string_view(cells.texts.emplace_back(reader_->left_context(l))), reader_->word(l),
         std::string_view(cells.texts.emplace_back(reader_->right_context(l)))});
  }
  return cells;
}

int concordance_model::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(lines().size());
}

int concordance_model::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(titles.size());
}

QVariant concordance_model::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const concordance_line& l = line(index.row());
  const int c = index.column();
  if (role == Qt::DisplayRole) {
    switch (c) {
      case file_column:
        // value() gives an empty string for a file index out of range.
        return QFileInfo(file_names_.value(static_cast<qsizetype>(l.file))).fileName();
      case line_column:
        return static_cast<qulonglong>(l.line);
      case offset_column:
        return static_cast<qulonglong>(l.offset);
      case left_column:
        return text_of(reader_->left_context(l));
      case word_column:
        return visible_word(reader_->word(l));
      case right_column:
        return text_of(reader_->right_context(l));
    }
  } else if (role == Qt::TextAlignmentRole) {
    // The left context is right-aligned so that it ends against the centred word.
    if (c == line_column || c == offset_column || c == left_column)
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (c == word_column) return QVariant::fromValue(Qt::AlignCenter);
    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  } else if (role == Qt::ToolTipRole) {
    if (c == file_column) return file_names_.value(static_cast<qsizetype>(l.file));
    if (c == word_column) return visible_word(reader_->word(l)) + '/' + text_of(reader_->cixing(l));
  } else if (role == Qt::FontRole && c == word_column) {
    QFont bold;
    bold.setBold(true);
    return bold;
  }
  return {};
}

QVariant concordance_model::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return titles.value(section);
}

void concordance_model::sort(int column, Qt::SortOrder order) {
  // Every column other than the two contexts, the word included, sorts by position.
  const concordance_order by = column == left_column    ? concordance_order::left
                               : column == right_column ? concordance_order::right
                                                        : concordance_order::position;
  Q_EMIT sort_asked(by, order == Qt::DescendingOrder);
}

}  // namespace molan::workbench
