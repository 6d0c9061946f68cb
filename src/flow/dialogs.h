// The dialog boxes of the interactive run, as the run sees them. Each operation opens one
// modal box and returns when the user has closed it. Texts are UTF-8.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "analysis/progress.h"

namespace molan {

class dialogs {
 public:
  virtual ~dialogs() = default;

  // A message with one button "OK"; no title shows a blank one.
  virtual void show_message(const std::string& message,
                            const std::optional<std::string>& title = std::nullopt) = 0;

  // The choice the user clicked, one button each, left to right; no value when the box
  // was closed without one.
  virtual std::optional<std::string> ask_choice(const std::string& message,
                                                const std::string& title,
                                                std::span<const std::string> choices) = 0;

  // The file the user picked to open, or no value when the dialog was cancelled.
  virtual std::optional<std::filesystem::path> ask_open_path(const std::string& message,
                                                             const std::string& title) = 0;

  // The file name the user entered to save under (no extension added), or no value.
  virtual std::optional<std::filesystem::path> ask_save_path(const std::string& message,
                                                             const std::string& title,
                                                             const std::string& mask) = 0;

  // A message above a technical description of a failure, buttons "Cancel" and "OK".
  virtual void show_error_report(const std::string& message, const std::string& title,
                                 const std::string& details) = 0;

  // Runs work, which reports its progress on the meter, and shows how far it is in a window
  // with title and text when it takes longer than about a second. Rethrows what work throws.
  virtual void wait_for(const std::string& title, const std::string& text,
                        const std::function<void(progress_meter&)>& work) = 0;
};

}  // namespace molan
