// The dialog boxes as Qt Widgets windows. Needs a QApplication; call from its thread.
#pragma once

#include "flow/dialogs.h"

namespace molan {

// Sets the running QApplication up for these boxes: Qt's own texts, numbers and dates in
// Chinese, and nothing of Qt's file dialog kept between runs. Call once.
void prepare_qt_dialogs();

class qt_dialogs : public dialogs {
 public:
  void show_message(const std::string& message, const std::optional<std::string>& title) override;
  std::optional<std::string> ask_choice(const std::string& message, const std::string& title,
                                        std::span<const std::string> choices) override;
  std::optional<std::filesystem::path> ask_open_path(const std::string& message,
                                                     const std::string& title) override;
  std::optional<std::filesystem::path> ask_save_path(const std::string& message,
                                                     const std::string& title,
                                                     const std::string& mask) override;
  void show_error_report(const std::string& message, const std::string& title,
                         const std::string& details) override;
  void wait_for(const std::string& title, const std::string& text,
                const std::function<void(progress_meter&)>& work) override;
};

}  // namespace molan
