#include "workbench/count_runner.h"

namespace molan::workbench {

count_runner::count_runner(QObject* parent) : QObject(parent) {
  ticker_.setInterval(100);
  connect(&ticker_, &QTimer::timeout, this, [this] {
    if (progress_) Q_EMIT progressed(progress_->bytes_done, progress_->bytes_total);
  });
}

count_runner::~count_runner() {
  if (!worker_.joinable()) return;
  progress_->cancel = true;
  worker_.join();
}

void count_runner::start(count_request request) {
  if (running()) {
    waiting_ = std::move(request);
    progress_->cancel = true;
    return;
  }
  launch(std::move(request));
}

void count_runner::cancel() {
  waiting_.reset();
  if (progress_) progress_->cancel = true;
}

void count_runner::launch(count_request request) {
  progress_ = std::make_unique<count_progress>();
  count_progress* progress = progress_.get();
  worker_ = std::jthread([this, progress, request = std::move(request)] {
    std::optional<count_result> result;
    try {
      count_outcome outcome = count_files(request, *progress);
      auto table = std::make_shared<const word_table>(std::move(outcome.table));
      result = count_result{
          std::make_shared<const table_rows>(std::move(table)), std::move(outcome.failures), {}};
    } catch (const count_cancelled&) {
    } catch (const std::exception& e) {
      result = count_result{nullptr, {}, e.what()};
    }
    // Runs on the user interface's thread, unless this runner is gone by then.
    QMetaObject::invokeMethod(
        this, [this, result = std::move(result)]() mutable { ended(std::move(result)); },
        Qt::QueuedConnection);
  });
  ticker_.start();
}

void count_runner::ended(std::optional<count_result> result) {
  worker_.join();
  ticker_.stop();
  const bool cancelled = progress_->cancel;
  if (!cancelled && result) Q_EMIT finished(*result);
  progress_.reset();
  if (waiting_) {
    count_request next = std::move(*waiting_);
    waiting_.reset();
    launch(std::move(next));
  } else {
    Q_EMIT idle();
  }
}

}  // namespace molan::workbench
