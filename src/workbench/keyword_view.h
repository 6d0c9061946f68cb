// The 关键词 view: the keywords of the counted texts not marked as reference against those
// marked (or against a partial counts file chosen here), filtered by significance and by
// counts, sorted by G² at the start, and exported like the table. The comparison is made
// on a worker thread when the view is shown and its sides have changed.
#pragma once

#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "workbench/keywords.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

namespace molan::workbench {

class keyword_model;

class keyword_view : public QWidget {
  Q_OBJECT

 public:
  explicit keyword_view(QWidget* parent = nullptr);
  // Waits for a comparison running.
  ~keyword_view() override;

  // Compares the texts of analysis (none: nothing counted) with those of reference_paths
  // among them as the reference.
  void set_sides(std::shared_ptr<const frequency_analysis> analysis,
                 std::vector<std::filesystem::path> reference_paths);
  // Takes the partial counts in path as the reference instead (none: the marked texts).
  void set_reference_file(std::optional<std::filesystem::path> path);
  // Writes the rows shown to path in the format of its extension; a failure is shown in a
  // box. Returns whether the file was written.
  bool export_to(const QString& path);

  keyword_model* model() const { return model_; }
  QTableView* view() const { return view_; }
  QComboBox* significance_box() const { return significance_; }
  QSpinBox* min_target_box() const { return min_target_; }
  QSpinBox* min_reference_box() const { return min_reference_; }

 Q_SIGNALS:
  // A comparison is shown, or why there is none.
  void compared();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void compare_if_shown();
  void show_comparison(std::uint64_t generation,
                       std::shared_ptr<const keyword_comparison> comparison, const QString& error);
  void apply_filter();
  void update_status();

  std::shared_ptr<const frequency_analysis> analysis_;
  std::vector<std::filesystem::path> reference_paths_;
  std::optional<std::filesystem::path> reference_file_;
  bool stale_ = false;
  std::uint64_t generation_ = 0;  // of the comparison last asked for
  std::jthread worker_;
  QString error_;

  keyword_model* model_;
  QTableView* view_;
  QLabel* status_;
  QComboBox* significance_;
  QSpinBox* min_target_;
  QSpinBox* min_reference_;
  QPushButton* reference_file_button_;
  QPushButton* export_;
};

}  // namespace molan::workbench
