/*
 * Runs one count at a time on worker_, with meter_ giving progress and cancel, and hands the
 * result back through a queued call to ended. A start while busy parks the request in waiting_ and
 * cancels the running count; ended then joins the thread, drops a cancelled result, and launches
 * the waiting request or emits idle.
 */
#include "workbench/count_runner.h"

namespace molan::workbench {

count_runner::count_runner(QObject* parent) : QObject(parent) {
  ticker_.setInterval(100);
  connect(&ticker_, &QTimer::timeout, this, [this] {
    // The meter counts each byte twice, once for reading and once for cutting, so file_bytes_of
    // halves both numbers.
    if (meter_) Q_EMIT progressed(file_bytes_of(meter_->done()), file_bytes_of(meter_->total()));
  });
}

count_runner::~count_runner() {
  if (!worker_.joinable()) return;
  meter_->cancel();
  worker_.join();
}

void count_runner::start(count_request request) {
  if (running()) {
    // Only the latest request waits; an earlier one still waiting is replaced.
    waiting_ = std::move(request);
    meter_->cancel();
    return;
  }
  launch(std::move(request));
}

void count_runner::cancel() {
  waiting_.reset();
  if (meter_) meter_->cancel();
}

void count_runner::launch(count_request request) {
  meter_ = std::make_unique<progress_meter>();
  progress_meter* meter = meter_.get();
  worker_ = std::jthread([this, meter, request = std::move(request)] {
    std::optional<count_result> result;
    try {
      count_outcome outcome = count_files(request, *meter);
      auto table = std::make_shared<const word_table>(std::move(outcome.table));
      result = count_result{std::make_shared<const table_rows>(std::move(table)),
                            std::move(outcome.failures),
                            std::move(outcome.encodings),
                            {},
                            std::move(outcome.analysis),
                            std::move(outcome.user_dicts)};
    } catch (const work_cancelled&) {
    } catch (const std::exception& e) {
      // An error result has null rows and no analysis.
      result = count_result{nullptr, {}, {}, e.what(), nullptr, {}};
    }
    // Runs on the user interface's thread, unless this runner is gone by then.
    QMetaObject::invokeMethod(
        this, [this, result = std::move(result)]() mutable { ended(std::move(result)); },
        Qt::QueuedConnection);
  });
  ticker_.start();
}

void count_runner::ended(std::optional<count_result> result) {
  // Joined here so that running() turns false before a waiting request is launched.
  worker_.join();
  ticker_.stop();
  // Read before the meter is reset, since the meter alone tells a cancelled count from a finished
  // one.
  const bool cancelled = meter_->cancelled();
  if (!cancelled && result) Q_EMIT finished(*result);
  meter_.reset();
  if (waiting_) {
    count_request next = std::move(*waiting_);
    waiting_.reset();
    launch(std::move(next));
  } else {
    Q_EMIT idle();
  }
}

}  // namespace molan::workbench
