/*
 * Presents a counted word table to Qt views and to exports. A shared table_rows holds the table,
 * and the model takes three things from it: the columns, order_ (every row sorted by the sort
 * column) and shown_ (the rows of order_ that pass the filter). View row r is therefore table row
 * shown_[r]. Cells are built from the table's column vectors only when asked for. A new table,
 * sort or filter rebuilds order_ or shown_ inside a model reset and then emits shown_changed;
 * copy_text reads through data(), while export_rows reads the raw words and tags.
 */
#include "workbench/word_table_model.h"

#include <QFileInfo>
#include <algorithm>

#include "analysis/corpus_table.h"
#include "analysis/ranking.h"
#include "workbench/visible_text.h"

namespace molan::workbench {

// rows_ starts as an empty table rather than null, so every method may dereference it. columns_ is
// declared after rows_, so it is initialized from an rows_ that is already set.
word_table_model::word_table_model(QObject* parent)
    : QAbstractTableModel(parent),
      rows_(std::make_shared<const table_rows>(std::make_shared<const word_table>())),
      columns_(columns_of(rows_->table())) {}

// The table is wrapped in table_rows here, on the calling thread; set_rows takes rows that are
// already prepared.
void word_table_model::set_table(std::shared_ptr<const word_table> table) {
  set_rows(std::make_shared<const table_rows>(std::move(table)));
}

void word_table_model::set_rows(std::shared_ptr<const table_rows> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  columns_ = columns_of(rows_->table());
  // A new table can have fewer columns than the old one, for example one file's table after a
  // per-file one. An out-of-range sort column then falls back to column 0, and descending_ is
  // kept.
  if (sort_column_ >= static_cast<int>(columns_.size())) sort_column_ = 0;
  // Sorting comes before filtering: shown_ keeps the rows of order_ that pass filter_, in the
  // order order_ gives them.
  order_ = rows_->sorted(columns_[static_cast<std::size_t>(sort_column_)], descending_);
  shown_ = rows_->filtered(order_, filter_);
  endResetModel();
  // Emitted after endResetModel, so listeners already see the new rowCount.
  Q_EMIT shown_changed();
}

void word_table_model::set_filter(const row_filter& filter) {
  filter_ = filter;
  show_rows();
}

void word_table_model::sort(int column, Qt::SortOrder order) {
  // A column outside the current columns, such as -1, leaves the order as it is.
  if (column < 0 || column >= static_cast<int>(columns_.size())) return;
  sort_column_ = column;
  descending_ = order == Qt::DescendingOrder;
  order_ = rows_->sorted(columns_[static_cast<std::size_t>(column)], descending_);
  show_rows();
}

// Filters again only; order_ stays, so a new filter needs no new sort.
void word_table_model::show_rows() {
  beginResetModel();
  shown_ = rows_->filtered(order_, filter_);
  endResetModel();
  Q_EMIT shown_changed();
}

int word_table_model::rowCount(const QModelIndex& parent) const {
  // A flat table: no index has children.
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int word_table_model::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString word_table_model::title_of(const column& c) const {
  switch (c.kind) {
    case column_kind::number:
      return QStringLiteral("序号");
    case column_kind::word:
      return QStringLiteral("词语");
    case column_kind::tag:
      return QStringLiteral("词性");
    case column_kind::tag_name:
      return QStringLiteral("词性名称");
    case column_kind::count:
      return QStringLiteral("数量");
    case column_kind::share:
      return QStringLiteral("词频占比");
    case column_kind::per_million:
      return QStringLiteral("每百万词频");
    case column_kind::file_count:
      // The file name without its folders, so /tmp/x/a.txt gives 数量（a.txt）.
      return QStringLiteral("数量（%1）")
          .arg(QFileInfo(QString::fromStdString(table().file_names[c.file])).fileName());
    case column_kind::documents:
      return QStringLiteral("文档数");
  }
  return {};
}

QVariant word_table_model::cell(const column& c, std::uint32_t row) const {
  const word_table& t = table();
  switch (c.kind) {
    case column_kind::number:
      // This is the rank in the table, not the position in the view. Table row 0 shows 1 however
      // the view is sorted or filtered.
      return qlonglong(row) + 1;
    case column_kind::word:
      return visible_word(t.words[row]);
    case column_kind::tag:
      return QString::fromStdString(t.tags[row]);
    case column_kind::tag_name: {
      const std::string_view name = tag_name_of(t.tags[row]);
      // tag_name_of gives a string_view, so its length is passed instead of relying on a
      // terminating null.
      return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    case column_kind::count:
      return qlonglong(t.counts[row]);
    case column_kind::share:
      return QString::fromStdString(format_share(t.counts[row], t.kept_total));
    case column_kind::per_million:
      return QString::fromStdString(cell_text(per_million(t.counts[row], t.kept_total)));
    case column_kind::file_count:
      return qlonglong(t.file_counts[c.file][row]);
    case column_kind::documents:
      return qlonglong(t.document_counts[row]);
  }
  return {};
}

QVariant word_table_model::data(const QModelIndex& index, int role) const {
  // An index that a view kept after a filter shrank shown_ gets nothing back, rather than a read
  // past the end of shown_.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const column& c = columns_[static_cast<std::size_t>(index.column())];
  if (role == Qt::DisplayRole) return cell(c, table_row(index.row()));
  // Counts, ranks and the share and per-million texts are right-aligned; words, tags and tag names
  // keep the default alignment.
  if (role == Qt::TextAlignmentRole && c.kind != column_kind::word && c.kind != column_kind::tag &&
      c.kind != column_kind::tag_name) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

QVariant word_table_model::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
  return title_of(columns_[static_cast<std::size_t>(section)]);
}

QString word_table_model::copy_text(const std::vector<int>& rows,
                                    const std::vector<int>& columns) const {
  QStringList lines;
  QStringList fields;
  // Copied cells come from data(), so words appear in their visible form (␣, ↵, escapes). The text
  // ends with a line feed after the last row.
  for (const int c : columns) fields << headerData(c, Qt::Horizontal).toString();
  lines << fields.join('\t');
  for (const int r : rows) {
    fields.clear();
    for (const int c : columns) fields << data(index(r, c)).toString();
    lines << fields.join('\t');
  }
  return lines.join('\n') + '\n';
}

export_table_cells word_table_model::export_rows(const std::vector<int>& shown_columns) const {
  // The four columns that the command-line table starts with come first. A shown column is
  // appended only if no equal column is already there, so a shown 词语 is not written twice.
  const column first[] = {
      {column_kind::word}, {column_kind::tag}, {column_kind::count}, {column_kind::share}};
  std::vector<column> exported(std::begin(first), std::end(first));
  for (const int c : shown_columns) {
    const column& shown = columns_[static_cast<std::size_t>(c)];
    if (std::find(exported.begin(), exported.end(), shown) == exported.end()) {
      exported.push_back(shown);
    }
  }
  // The rows hold string_views. Words and tags point into the table that rows_ keeps alive; other
  // texts point into texts. A deque leaves earlier strings in place as new ones are added, which a
  // vector would not.
  export_table_cells cells{{}, rows_, {}};
  const word_table& t = table();
  const auto text = [&](std::string value) -> std::string_view {
    return cells.texts.emplace_back(std::move(value));
  };
  cells.rows.reserve(shown_.size() + 1);
  auto& header = cells.rows.emplace_back();
  for (const column& c : exported) header.emplace_back(text(title_of(c).toStdString()));
  for (const std::uint32_t row : shown_) {
    auto& line = cells.rows.emplace_back();
    line.reserve(exported.size());
    for (const column& c : exported) {
      switch (c.kind) {
        case column_kind::word:
          line.emplace_back(std::string_view(t.words[row]));  // the word itself, as counted
          break;
        case column_kind::tag:
          line.emplace_back(std::string_view(t.tags[row]));
          break;
        case column_kind::tag_name:
          line.emplace_back(tag_name_of(t.tags[row]));
          break;
        case column_kind::share:
          line.emplace_back(text(format_share(t.counts[row], t.kept_total)));
          break;
        case column_kind::per_million:
          // Stored as a number, unlike the text the view shows.
          line.emplace_back(per_million(t.counts[row], t.kept_total));
          break;
        case column_kind::number:
        case column_kind::count:
        case column_kind::file_count:
        case column_kind::documents:
          // Whole numbers reuse cell(), so 序号 is again table row + 1.
          line.emplace_back(static_cast<std::int64_t>(cell(c, row).toLongLong()));
          break;
      }
    }
  }
  return cells;
}

}  // namespace molan::workbench
