// The texts of the run that more than one step shows.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "files/encodings.h"

namespace molan::texts {

inline const std::string maker_title = "墨岚——栖梧社";
inline const std::string welcome = "您好欢迎使用墨岚(当前只支持分析.txt文件)！";
inline const std::string encoding_question = "请选择您要分析的文本的编码模式！";
inline const std::string encoding_title = "请选择文本编码模式—栖梧社";
inline const std::vector<std::string> encodings(encoding_labels.begin(), encoding_labels.end());
inline const std::string yes = "是";
inline const std::array<std::string, 2> yes_no = {"是", "否"};
inline const std::string bad_file =
    "您选择的文件格式或编码格式可能有误！请阅读帮助文档修改后重新运行本程序！";

}  // namespace molan::texts
