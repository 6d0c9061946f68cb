/*
 * Runs each concordance search or sort as a job on its own std::jthread and reports back on the
 * runner's thread through queued calls. A search gathers new lines under the job's mutex and keeps
 * at most one hand-over queued; hand_over_lines takes the batch and emits lines_found. A worker
 * that returns posts ended, which joins its thread, flushes remaining lines and runs the result
 * closure. current_ marks the only job whose output is still wanted; launch and cancel replace it,
 * and everything an older job posts is dropped on arrival.
 */
#include "workbench/concordance_runner.h"

#include <algorithm>
#include <mutex>

namespace molan::workbench {

// One search or sort, shared by its thread and the runner.
struct concordance_runner::job {
  progress_meter meter;  // for its cancel only
  std::mutex lock;       // guards what follows
  std::shared_ptr<const concordance> reader;
  std::vector<concordance_line> new_lines;
  // Set while a hand-over is queued, so a burst of callbacks posts one call whose batch holds all
  // their lines.
  bool hand_over_posted = false;
};

concordance_runner::concordance_runner(QObject* parent) : QObject(parent) {}

concordance_runner::~concordance_runner() {
  cancel();
  // Destroying each jthread joins it. A sort never looks at the meter, so the destructor waits for
  // it to finish.
  threads_.clear();
}

void concordance_runner::cancel() {
  // Cancelling the meter makes a search end in work_cancelled with no result; clearing current_
  // makes hand_over_lines and ended drop whatever the job still posts.
  if (current_) current_->meter.cancel();
  current_.reset();
}

void concordance_runner::find(std::shared_ptr<const frequency_analysis> analysis,
                              concordance_query query, concordance_settings settings) {
  auto j = std::make_shared<job>();
  launch(j, [this, j, analysis = std::move(analysis), query = std::move(query), settings] {
    const auto on_lines = [this, j](const concordance& so_far, std::size_t first_new) {
      const std::lock_guard lock(j->lock);
      // The first lines come with a copy of the concordance so far, which reads the words
      // and contexts of every line to come as well.
      if (!j->reader) j->reader = std::make_shared<const concordance>(so_far);
      j->new_lines.insert(j->new_lines.end(), so_far.lines().begin() + first_new,
                          so_far.lines().end());
      if (j->hand_over_posted) return;
      j->hand_over_posted = true;
      QMetaObject::invokeMethod(
          this, [this, j] { hand_over_lines(j); }, Qt::QueuedConnection);
    };
    std::function<void()> result;
    try {
      auto all = std::make_shared<const concordance>(
          concordance::find(source_of(*analysis), query, settings, &j->meter, on_lines));
      result = [this, all] { Q_EMIT found(all); };
    } catch (const work_cancelled&) {
    } catch (const std::exception& e) {
      result = [this, error = QString::fromUtf8(e.what())] { Q_EMIT failed(error); };
    }
    return result;
  });
}

void concordance_runner::sort(std::shared_ptr<const concordance> found, concordance_order order) {
  auto j = std::make_shared<job>();
  launch(j, [this, found = std::move(found), order]() -> std::function<void()> {
    // The panel's found_ is shared and must stay in position order, so the sort works on a copy.
    auto sorted_copy = std::make_shared<concordance>(*found);
    sorted_copy->sort(order);
    return [this, all = std::shared_ptr<const concordance>(std::move(sorted_copy)), order] {
      Q_EMIT sorted(all, order);
    };
  });
}

void concordance_runner::launch(const std::shared_ptr<job>& j,
                                std::function<std::function<void()>()> work) {
  cancel();
  current_ = j;
  // Each thread is kept beside its job so that ended can find and join it.
  threads_.emplace_back(j, std::jthread([this, j, work = std::move(work)] {
                          std::function<void()> result = work();
                          // The runner joins this thread before it is destroyed, so it is
                          // still there to receive the result.
                          QMetaObject::invokeMethod(
                              this, [this, j, result = std::move(result)] { ended(j, result); },
                              Qt::QueuedConnection);
                        }));
}

void concordance_runner::hand_over_lines(const std::shared_ptr<job>& j) {
  std::shared_ptr<const concordance> reader;
  std::vector<concordance_line> lines;
  {
    const std::lock_guard lock(j->lock);
    j->hand_over_posted = false;
    reader = j->reader;
    lines.swap(j->new_lines);
  }
  // Batches from a replaced job are dropped, and an empty swap emits nothing.
  if (j == current_ && !lines.empty()) Q_EMIT lines_found(reader, lines);
}

void concordance_runner::ended(const std::shared_ptr<job>& j, const std::function<void()>& result) {
  const auto thread = std::find_if(threads_.begin(), threads_.end(),
                                   [&](const auto& entry) { return entry.first == j; });
  // The worker posted this call as its last step, so the join waits only for its lambda to return.
  if (thread != threads_.end()) threads_.erase(thread);  // joins it: it has finished its work
  if (j != current_) return;
  // Takes any lines not yet handed over, so lines_found comes before found.
  hand_over_lines(j);
  // Cleared before the result runs, so that a handler of found that starts a sort, as the panel
  // does, is not undone by this reset.
  current_.reset();
  if (result) result();
}

}  // namespace molan::workbench
