// Every text the interactive run shows: messages, titles, choices and console lines.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "files/encodings.h"

namespace molan::texts {

// The maker's title, which most boxes carry.
inline const std::string maker_title = "墨岚——栖梧社";

// Console lines.
inline const std::string running = "程序正在运行中……";
inline const std::string saved_line = "保存文件完成！";
// The kept tokens n after leaving out stop words, and the number m of distinct tagged words.
inline std::string kept_tokens_line(std::int64_t n) {
  return "开启停用词后的词语数量是：    " + std::to_string(n) + "    个";
}
inline std::string entries_line(std::size_t m) {
  return "分词后共有词语数量：    " + std::to_string(m) + "    个";
}

// The opening boxes.
inline const std::string welcome = "您好欢迎使用墨岚(当前只支持分析.txt文件)！";
inline const std::string pick_text = "请选择您要分析的文本！(当前只支持.txt文件)";
inline const std::string pick_text_title = "请选择您要分析的文本—栖梧社";
inline const std::string open_text = "请选择您需要分析的文本";
inline const std::string open_text_title = "选择文件—栖梧社";
inline const std::string encoding_question = "请选择您要分析的文本的编码模式！";
inline const std::string encoding_title = "请选择文本编码模式—栖梧社";
inline const std::vector<std::string> encodings(std::begin(encoding_labels),
                                                std::end(encoding_labels));

// Reading, cutting and counting.
inline const std::string wait_notice = "程序正在运行中，如果您的文本数据量过大，将导致耗时较长……";
inline const std::string wait_title = "友情提示——栖梧社";
inline const std::string progress = "正在分词和统计词频……";
inline const std::string bad_file =
    "您选择的文件格式或编码格式可能有误！请阅读帮助文档修改后重新运行本程序！";

// Stop words.
inline const std::string stop_question = "请问是否添加停用词文本(当前只支持.txt文件)";
inline const std::string stop_question_title = "是否添加停用词文本——栖梧社";
inline const std::string pick_stop = "请选择您的停用词文本！(当前只支持.txt文件)";
inline const std::string pick_stop_title = "请选择您的停用词文本—栖梧社";
inline const std::string open_stop = "请选择您的停用词文本";
inline const std::string open_stop_title = "选择文件";

// Totals.
inline std::string kept_tokens_message(std::int64_t n) {
  return "开启停用词后的词语数量是：" + std::to_string(n) + "  个";
}
inline std::string entries_message(std::size_t m) {
  return "分词后共有词语数量：" + std::to_string(m) + "  个";
}

// Saving.
inline const std::string save_question =
    "请您是否要保存完成分词排序后的文件？(导出后您可以在excel中进行其他操作)";
inline const std::string save_dialog = "请选择文件保存位置并命名文件";
inline const std::string save_dialog_title = "保存文件";
inline const std::string save_mask = "*.xls";
inline const std::string save_extension = ".xls";
inline const std::string overwrite_question = "文件已存在，是否覆盖？";
inline const std::string save_failed = "文件保存失败！请更换保存位置或文件名后重试。";
inline const std::string saved = "保存文件完成了！";
inline const std::string thanks = "感谢您的使用墨岚！";

// Answers.
inline const std::string yes = "是";
inline const std::array<std::string, 2> yes_no = {yes, "否"};

}  // namespace molan::texts
