#include "flow/result_steps.h"

#include "analysis/console_dump.h"
#include "files/spreadsheet_export.h"
#include "flow/failure.h"
#include "flow/texts.h"

namespace molan {
namespace {

// The path as UTF-8 text, to show it in a box.
std::string shown_path(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

// Whether the user lets the existing file file_name be replaced; the question names it.
bool may_replace(dialogs& ui, const std::filesystem::path& file_name) {
  const std::string question =
      texts::overwrite_question + "\n" + shown_path(std::filesystem::absolute(file_name));
  return ui.ask_choice(question, texts::maker_title, texts::yes_no) == texts::yes;
}

// The file to save to: the name entered in the save dialog with ".xls" appended. A name
// with a wildcard is no file name, and an existing file is replaced only when the user
// says so; both lead back to the dialog. No value when the dialog is cancelled.
std::optional<std::filesystem::path> ask_file_name(dialogs& ui) {
  for (;;) {
    const auto entered =
        ui.ask_save_path(texts::save_dialog, texts::save_dialog_title, texts::save_mask);
    if (!entered) return std::nullopt;
    if (entered->filename().u8string().find_first_of(u8"*?") != std::u8string::npos) continue;
    std::filesystem::path file_name = *entered;
    file_name += texts::save_extension;
    std::error_code error;
    if (std::filesystem::exists(file_name, error) && !may_replace(ui, file_name)) continue;
    return file_name;
  }
}

}  // namespace

void result_steps(dialogs& ui, std::ostream& console, std::span<const ranked_row> new_list) {
  dump_ranked_rows(console, new_list);
  console.flush();
  for (;;) {
    const auto ask = ui.ask_choice(texts::save_question, texts::maker_title, texts::yes_no);
    if (ask != texts::yes) {
      ui.show_message(texts::thanks, texts::maker_title);
      return;
    }
    const auto file_name = ask_file_name(ui);
    if (!file_name) continue;
    try {
      const auto summary = write_to_excel(*file_name, fencihuizong(new_list));
      for (const std::string& notice : export_notices(summary)) console << notice << std::endl;
    } catch (...) {
      ui.show_error_report(texts::save_failed, texts::maker_title,
                           describe_failure(std::current_exception()));
      continue;
    }
    ui.show_message(texts::saved, texts::maker_title);
    console << texts::saved_line << std::endl;
    return;
  }
}

}  // namespace molan
