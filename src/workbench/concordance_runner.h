// Finding and sorting concordances in the background. A search runs on a worker thread and
// hands its lines to the user interface's thread as each piece of text is cut; a new search
// cancels the one running, whose lines are then dropped, and the user interface's thread
// never waits for a search, except when the runner is destroyed.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/concordance.h"
#include "analysis/frequency_analysis.h"

namespace molan::workbench {

class concordance_runner : public QObject {
  Q_OBJECT

 public:
  explicit concordance_runner(QObject* parent = nullptr);
  // Cancels the work running and waits for its threads.
  ~concordance_runner() override;

  // Looks for query in analysis's texts, cutting on settings.threads; the work running is
  // cancelled. The analysis is kept until the search ends.
  void find(std::shared_ptr<const frequency_analysis> analysis, concordance_query query,
            concordance_settings settings);
  // Sorts a copy of found by order; the work running is cancelled.
  void sort(std::shared_ptr<const concordance> found, concordance_order order);
  // Cancels the work running; nothing more is sent for it.
  void cancel();
  bool running() const { return current_ != nullptr; }

 Q_SIGNALS:
  // Lines of the search found since the last call, in position order; reader gives their
  // words and contexts.
  void lines_found(const std::shared_ptr<const molan::concordance>& reader,
                   const std::vector<molan::concordance_line>& lines);
  // The search ended: every line, in position order.
  void found(const std::shared_ptr<const molan::concordance>& all);
  // The sort ended.
  void sorted(const std::shared_ptr<const molan::concordance>& all, molan::concordance_order order);
  // The search failed.
  void failed(const QString& error);

 private:
  struct job;
  // Runs work on a thread of its own as the current job; what work returns is run on the
  // user interface's thread when it ends, unless the job was cancelled by then.
  void launch(const std::shared_ptr<job>& j, std::function<std::function<void()>()> work);
  void hand_over_lines(const std::shared_ptr<job>& j);
  void ended(const std::shared_ptr<job>& j, const std::function<void()>& result);

  std::shared_ptr<job> current_;
  std::vector<std::pair<std::shared_ptr<job>, std::jthread>> threads_;
};

}  // namespace molan::workbench
