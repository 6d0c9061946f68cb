// Counting in the background: one count at a time on a worker thread, its progress read by
// a timer on the user interface's thread, its result handed over there only when complete.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>
#include <thread>

#include "workbench/counting.h"
#include "workbench/table_rows.h"

namespace molan::workbench {

// The result of one count, ready to show.
struct count_result {
  std::shared_ptr<const table_rows> rows;
  std::vector<std::string> failures;   // by file of the request; empty when it was counted
  std::vector<std::string> encodings;  // by file of the request: the one it was read with
  std::string error;                   // why nothing could be counted (then rows is null)
  std::shared_ptr<const frequency_analysis> analysis;  // the texts counted and their counts
  std::vector<user_dict_summary> user_dicts;           // what was read from each user dictionary
};

class count_runner : public QObject {
  Q_OBJECT

 public:
  explicit count_runner(QObject* parent = nullptr);
  // Cancels a running count and waits for its thread.
  ~count_runner() override;

  // Counts request; a count already running is cancelled and this one starts after it.
  void start(count_request request);
  // Cancels the running count; its result is dropped.
  void cancel();
  bool running() const { return worker_.joinable(); }

 Q_SIGNALS:
  // About every 100 ms while counting: bytes of the files done and in all.
  void progressed(std::uint64_t done, std::uint64_t total);
  // A count ended with result (not sent for a cancelled count).
  void finished(const molan::workbench::count_result& result);
  // A count ended, finished or cancelled, and no other is waiting.
  void idle();

 private:
  void launch(count_request request);
  void ended(std::optional<count_result> result);

  std::jthread worker_;
  std::unique_ptr<progress_meter> meter_;
  std::optional<count_request> waiting_;
  QTimer ticker_;
};

}  // namespace molan::workbench
