// The filter bar above the table: search text (substring or regular expression), tag
// groups, minimum word length and count, and one button to hide punctuation and whitespace.
// Every change is sent at once as a complete row_filter.
#pragma once

#include <QWidget>
#include <array>

#include "workbench/table_rows.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace molan::workbench {

class filter_bar : public QWidget {
  Q_OBJECT

 public:
  explicit filter_bar(QWidget* parent = nullptr);

  row_filter filter() const;
  void set_filter(const row_filter& filter);
  // The search field (Ctrl+F goes there).
  QLineEdit* search_field() const { return search_; }
  // Unticks 标点与空白.
  void hide_punctuation();

 Q_SIGNALS:
  void changed(const molan::workbench::row_filter& filter);

 private:
  void send();

  QLineEdit* search_;
  QCheckBox* regex_;
  std::array<QCheckBox*, tag_group_count> groups_;
  QSpinBox* min_length_;
  QSpinBox* min_count_;
};

}  // namespace molan::workbench
