#include "flow/result_steps.h"

#include "analysis/console_dump.h"
#include "analysis/ranking.h"
#include "files/spreadsheet_export.h"
#include "flow/failure.h"
#include "flow/texts.h"

namespace molan {
namespace {

// The file to save to: the name entered in the save dialog with ".xls" appended. A name
// with a wildcard is no file name, and an existing file is replaced only when the user
// says so; both lead back to the dialog. No value when the dialog is cancelled.
std::optional<std::filesystem::path> ask_file_name(dialogs& ui) {
  for (;;) {
    const auto entered = ui.ask_save_path("请选择文件保存位置并命名文件", "保存文件", "*.xls");
    if (!entered) return std::nullopt;
    if (entered->filename().string().find_first_of("*?") != std::string::npos) continue;
    std::filesystem::path file_name = entered->string() + ".xls";
    std::error_code error;
    if (std::filesystem::exists(file_name, error) &&
        ui.ask_choice("文件已存在，是否覆盖？", texts::maker_title, texts::yes_no) != texts::yes) {
      continue;
    }
    return file_name;
  }
}

}  // namespace

void result_steps(dialogs& ui, std::ostream& console, const word_counts& counts) {
  const std::vector<ranked_row> new_list = rank_counts(counts);
  dump_ranked_rows(console, new_list);
  console.flush();
  for (;;) {
    const auto ask =
        ui.ask_choice("请您是否要保存完成分词排序后的文件？(导出后您可以在excel中进行其他操作)",
                      texts::maker_title, texts::yes_no);
    if (ask != texts::yes) {
      ui.show_message("感谢您的使用墨岚！", texts::maker_title);
      return;
    }
    const auto file_name = ask_file_name(ui);
    if (!file_name) continue;
    try {
      const auto summary = write_to_excel(*file_name, fencihuizong(new_list));
      for (const std::string& notice : export_notices(summary)) console << notice << std::endl;
    } catch (...) {
      ui.show_error_report("文件保存失败！请更换保存位置或文件名后重试。", texts::maker_title,
                           describe_failure(std::current_exception()));
      continue;
    }
    ui.show_message("保存文件完成了！", texts::maker_title);
    console << "保存文件完成！" << std::endl;
    return;
  }
}

}  // namespace molan
