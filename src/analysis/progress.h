// How far a long piece of work has come, and the request to stop it. The work adds to the
// meter from any of its threads; another thread may read it and cancel the work.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <stdexcept>

namespace molan {

// Work was stopped on request before it was finished.
class work_cancelled : public std::runtime_error {
 public:
  work_cancelled() : std::runtime_error("cancelled") {}
};

class progress_meter {
 public:
  // The units of work done so far (bytes); the work adds to it.
  std::atomic<std::size_t>& done() { return done_; }
  // The units the whole work takes; set, or added to, as the work learns of them.
  std::size_t total() const { return total_; }
  void set_total(std::size_t total) { total_ = total; }
  void add_total(std::size_t more) { total_ += more; }
  // The share done, from 0 to 1.
  double fraction() const {
    const std::size_t total = total_;
    if (total == 0) return 0;
    return std::min(1.0, static_cast<double>(done_.load()) / static_cast<double>(total));
  }

  // Asks the work to stop at its next check.
  void cancel() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }
  // Throws work_cancelled once cancel was called; the work calls it between pieces.
  void check_cancelled() const {
    if (cancelled_) throw work_cancelled();
  }

 private:
  std::atomic<std::size_t> done_ = 0;
  std::atomic<std::size_t> total_ = 0;
  std::atomic<bool> cancelled_ = false;
};

}  // namespace molan
