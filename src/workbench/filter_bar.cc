/*
 * Builds the filter controls and turns their state into a row_filter. Each edit of the search
 * text, the regex box, either spin box or a tag-group box calls send, which reads all controls
 * through filter(), marks the search field when the pattern is invalid, and emits changed.
 * set_filter loads a whole filter with signals blocked and then sends once.
 */
#include "workbench/filter_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace molan::workbench {

filter_bar::filter_bar(QWidget* parent) : QWidget(parent) {
  search_ = new QLineEdit;
  search_->setObjectName("search");
  search_->setPlaceholderText("搜索词语（Ctrl+F）");
  search_->setClearButtonEnabled(true);
  regex_ = new QCheckBox("正则表达式");
  min_length_ = new QSpinBox;
  min_length_->setRange(0, 99);
  min_count_ = new QSpinBox;
  min_count_->setRange(0, 999'999'999);
  // Wide enough for eight digits, plus 30 pixels for the spin arrows.
  min_count_->setMinimumWidth(
      min_count_->fontMetrics().horizontalAdvance(QStringLiteral("99999999")) + 30);
  auto* hide = new QPushButton("隐藏标点与空白");
  hide->setObjectName("hide_punctuation");

  auto* first = new QHBoxLayout;
  first->addWidget(new QLabel("搜索："));
  first->addWidget(search_, 1);
  first->addWidget(regex_);
  first->addWidget(new QLabel("最短词长："));
  first->addWidget(min_length_);
  first->addWidget(new QLabel("最少次数："));
  first->addWidget(min_count_);
  first->addWidget(hide);

  auto* second = new QHBoxLayout;
  second->addWidget(new QLabel("词性："));
  // One box per tag group, all checked, so a new bar filters out no tag group.
  for (std::size_t g = 0; g < tag_group_count; ++g) {
    groups_[g] = new QCheckBox(QString::fromUtf8(
        tag_group_names[g].data(), static_cast<qsizetype>(tag_group_names[g].size())));
    groups_[g]->setChecked(true);
    second->addWidget(groups_[g]);
    connect(groups_[g], &QCheckBox::toggled, this, &filter_bar::send);
  }
  second->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(first);
  layout->addLayout(second);

  connect(search_, &QLineEdit::textChanged, this, &filter_bar::send);
  connect(regex_, &QCheckBox::toggled, this, &filter_bar::send);
  connect(min_length_, &QSpinBox::valueChanged, this, &filter_bar::send);
  connect(min_count_, &QSpinBox::valueChanged, this, &filter_bar::send);
  // Unchecking the punctuation box sends through its toggled signal; when it is already unchecked
  // nothing is sent.
  connect(hide, &QPushButton::clicked, this, &filter_bar::hide_punctuation);
}

row_filter filter_bar::filter() const {
  row_filter f;
  f.text = search_->text();
  f.regex = regex_->isChecked();
  for (std::size_t g = 0; g < tag_group_count; ++g) f.groups[g] = groups_[g]->isChecked();
  f.min_length = min_length_->value();
  f.min_count = min_count_->value();
  return f;
}

void filter_bar::set_filter(const row_filter& filter) {
  // Blocked so that setting each control does not emit changed with a half-loaded filter; the
  // single send at the end reports the whole filter.
  const QSignalBlocker blockers[] = {QSignalBlocker(search_), QSignalBlocker(regex_),
                                     QSignalBlocker(min_length_), QSignalBlocker(min_count_)};
  search_->setText(filter.text);
  regex_->setChecked(filter.regex);
  for (std::size_t g = 0; g < tag_group_count; ++g) {
    const QSignalBlocker blocker(groups_[g]);
    groups_[g]->setChecked(filter.groups[g]);
  }
  min_length_->setValue(filter.min_length);
  // A count beyond the box's 999,999,999 limit is clamped to it by the spin box.
  min_count_->setValue(static_cast<int>(filter.min_count));
  send();
}

void filter_bar::hide_punctuation() {
  groups_[static_cast<std::size_t>(tag_group::punctuation)]->setChecked(false);
}

void filter_bar::send() {
  const row_filter f = filter();
  QString error;
  const bool valid = pattern_is_valid(f, &error);
  // An invalid pattern tints the field and gives the error as its tooltip, yet changed is still
  // emitted with the filter.
  search_->setStyleSheet(valid ? QString() : QStringLiteral("QLineEdit { background: #fdd; }"));
  search_->setToolTip(valid ? QString() : QStringLiteral("正则表达式有误：%1").arg(error));
  Q_EMIT changed(f);
}

}  // namespace molan::workbench
