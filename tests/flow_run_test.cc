// The interactive run against scripted dialogs: every box it shows, every console line,
// and the exit status, along each path through the run.
#include <gtest/gtest.h>

#include <sstream>

#include "files/text_file.h"
#include "flow/run.h"
#include "segmenter/model.h"
#include "test_support.h"
#include "xls_structure.h"

namespace molan {
namespace {

// Answers boxes from a list and records every box: "kind title | message | choices".
class scripted_dialogs : public dialogs {
 public:
  // Answers are used in order by ask_choice, ask_open_path and ask_save_path; a std::nullopt
  // answer acts as a box closed without a choice. Messages and error reports take no answer.
  explicit scripted_dialogs(std::vector<std::optional<std::string>> answers)
      : answers_(std::move(answers)) {}

  // Every box in the order it was shown. Each case compares the whole list, so one box too many or
  // too few fails the case.
  std::vector<std::string> boxes;
  // One entry per error report, kept apart from boxes so that the box strings stay short and the
  // details can be matched on their own.
  std::vector<std::string> error_details;
  // The progress windows: "title | text | done/total", or "| failed" when the work failed.
  std::vector<std::string> waits;

  // A message shown without a title is recorded as "(none)", which is what kept() and entries()
  // expect.
  void show_message(const std::string& message, const std::optional<std::string>& title) override {
    boxes.push_back("message " + title.value_or("(none)") + " | " + message);
  }
  std::optional<std::string> ask_choice(const std::string& message, const std::string& title,
                                        std::span<const std::string> choices) override {
    // The choices follow the message, each after a space, e.g. "... | 是 否".
    std::string shown = "choice " + title + " | " + message + " |";
    for (const std::string& choice : choices) shown += " " + choice;
    boxes.push_back(shown);
    return next_answer();
  }
  std::optional<std::filesystem::path> ask_open_path(const std::string& message,
                                                     const std::string& title) override {
    // The answer string is turned into a path, so the scripts hold paths as plain strings.
    boxes.push_back("open " + title + " | " + message);
    return next_answer();
  }
  std::optional<std::filesystem::path> ask_save_path(const std::string& message,
                                                     const std::string& title,
                                                     const std::string& mask) override {
    // The mask is recorded too, so the expected box checks that the run asks for "*.xls".
    boxes.push_back("save " + title + " | " + message + " | " + mask);
    return next_answer();
  }
  // Only the title and message go into boxes; the details go to error_details.
  void show_error_report(const std::string& message, const std::string& title,
                         const std::string& details) override {
    boxes.push_back("error " + title + " | " + message);
    error_details.push_back(details);
  }
  // Runs the work at once on the calling thread with a fresh meter, and records the window only
  // after the work ends.
  void wait_for(const std::string& title, const std::string& text,
                const std::function<void(progress_meter&)>& work) override {
    progress_meter meter;
    try {
      work(meter);
    } catch (...) {
      // A failure is recorded and then rethrown, so the run still sees the error and goes on to
      // its error report.
      waits.push_back(title + " | " + text + " | failed");
      throw;
    }
    // For example "82/82" when a 41-byte text is counted in full.
    waits.push_back(title + " | " + text + " | " + std::to_string(meter.done()) + "/" +
                    std::to_string(meter.total()));
  }

 private:
  // Running out of answers throws std::logic_error. The test catches it as a failure, so a run
  // that asks more boxes than the script has still ends.
  std::optional<std::string> next_answer() {
    if (next_ == answers_.size()) throw std::logic_error("the script has no more answers");
    return answers_[next_++];
  }
  std::vector<std::optional<std::string>> answers_;
  // Index of the next answer; it only grows.
  std::size_t next_ = 0;
};

// The boxes and lines of the run, as the user sees them.
const std::string welcome = "message 墨岚——栖梧社 | 您好欢迎使用墨岚(当前只支持分析.txt文件)！";
// The expected strings are written exactly as recorded, title first, then " | " and the message.
const std::string pick_text =
    "message 请选择您要分析的文本—栖梧社 | 请选择您要分析的文本！(当前只支持.txt文件)";
const std::string open_text = "open 选择文件—栖梧社 | 请选择您需要分析的文本";
// The choices are listed in the order the run offers them; "Unicude" is the label the run uses for
// UTF-16.
const std::string encoding =
    "choice 请选择文本编码模式—栖梧社 | 请选择您要分析的文本的编码模式！ | ANSI utf-8 Unicude "
    "gb18030";
const std::string wait =
    "message 友情提示——栖梧社 | 程序正在运行中，如果您的文本数据量过大，将导致耗时较长……";
const std::string stop_question =
    "choice 是否添加停用词文本——栖梧社 | 请问是否添加停用词文本(当前只支持.txt文件) | 是 否";
const std::string pick_stop =
    "message 请选择您的停用词文本—栖梧社 | 请选择您的停用词文本！(当前只支持.txt文件)";
const std::string open_stop = "open 选择文件 | 请选择您的停用词文本";
const std::string save_question =
    "choice 墨岚——栖梧社 | 请您是否要保存完成分词排序后的文件？(导出后您可以在excel中进行其他操作) "
    "| 是 否";
const std::string save_dialog = "save 保存文件 | 请选择文件保存位置并命名文件 | *.xls";
// The overwrite question names the file on a line of its own.
std::string overwrite(const std::string& file) {
  // The overwrite question puts a line break before the full path of the .xls file.
  return "choice 墨岚——栖梧社 | 文件已存在，是否覆盖？\n" + file + " | 是 否";
}
const std::string saved = "message 墨岚——栖梧社 | 保存文件完成了！";
const std::string thanks = "message 墨岚——栖梧社 | 感谢您的使用墨岚！";
const std::string bad_file =
    "error 墨岚——栖梧社 | 您选择的文件格式或编码格式可能有误！请阅读帮助文档修改后重新运行本程序！";
const std::string save_failed = "error 墨岚——栖梧社 | 文件保存失败！请更换保存位置或文件名后重试。";
// The box for the count after stop words has no title and two spaces before 个; the console lines
// below use four spaces on each side of the number.
std::string kept(int n) {
  return "message (none) | 开启停用词后的词语数量是：" + std::to_string(n) + "  个";
}
std::string entries(int m) {
  return "message (none) | 分词后共有词语数量：" + std::to_string(m) + "  个";
}
// Every run opens with these five boxes, the welcome shown twice, before the first answer is used.
const std::vector<std::string> opening = {welcome, welcome, pick_text, open_text, encoding};

const std::string running = "程序正在运行中……";
std::string kept_line(int n) {
  return "开启停用词后的词语数量是：    " + std::to_string(n) + "    个";
}
std::string entries_line(int m) {
  return "分词后共有词语数量：    " + std::to_string(m) + "    个";
}
// The 11 tokens of text.txt: 2/11 gives 18.18181818% and 1/11 gives 9.09090909%. The tab and line
// break are shown escaped as \t and \n.
const std::string full_table =
    "[('我', 'r', 2, '18.18181818%'), ('爱', 'v', 2, '18.18181818%'), ('北京', 'ns', 2, "
    "'18.18181818%'), ('。', 'x', 2, '18.18181818%'), ('\\t', 'x', 1, '9.09090909%'), ('天安门', "
    "'ns', 1, '9.09090909%'), ('\\n', 'x', 1, '9.09090909%')]";
// stop.txt cuts into 我 and a line break, so 2 + 1 tokens go and 8 remain: 2/8 = 25% and 1/8 =
// 12.5%, in 5 rows.
const std::string stopped_table =
    "[('爱', 'v', 2, '25.00000000%'), ('北京', 'ns', 2, '25.00000000%'), ('。', 'x', 2, "
    "'25.00000000%'), ('\\t', 'x', 1, '12.50000000%'), ('天安门', 'ns', 1, '12.50000000%')]";

// The fold expression appends each part in argument order, so a case's boxes read as the opening
// followed by the rest.
template <typename... Parts>
std::vector<std::string> join(const Parts&... parts) {
  std::vector<std::string> all;
  (all.insert(all.end(), parts.begin(), parts.end()), ...);
  return all;
}
using lines = std::vector<std::string>;

TEST(Run, FollowsEveryPath) {
  testing::scratch_dir dir;
  // The trailing slash lets each answer be written as d + "name".
  const std::string d = dir.path().string() + "/";
  dir.write("text.txt", "我爱北京。我爱北京\t天安门。\n");
  dir.write("stop.txt", "我\n");
  dir.write("empty.txt", "");
  // Bytes that are not valid UTF-8, used to make decoding fail.
  dir.write("gbk.txt", "\xD6\xD0\xCE\xC4");
  dir.write("utf16.txt", std::string("\xFF\xFE\x11\x62\x31\x72", 6));  // 我爱 in UTF-16LE
  // An existing file, so saving to "existing" raises the overwrite question.
  dir.write("existing.xls", "old");
  // A directory named like the result: the overwrite question is asked, and the write then fails
  // with save_failed.
  std::filesystem::create_directory(dir.path() / "folder.xls");

  // Each case gives the scripted answers, the expected boxes and console lines, and the exit
  // status. saved_file is left empty when no saved file is checked.
  const struct {
    std::string name;
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> boxes, console;
    int exit_code;
    std::string saved_file = "";
  } cases[] = {
      {"no stop words, saved",
       {d + "text.txt", "utf-8", "否", "是", d + "result"},
       join(opening, lines{wait, stop_question, entries(7), save_question, save_dialog, saved}),
       {running, entries_line(7), full_table, "保存文件完成！"},
       0,
       "result.xls"},
      {"stop words",
       {d + "text.txt", "utf-8", "是", d + "stop.txt", "utf-8", "否"},
       join(opening, lines{wait, stop_question, pick_stop, open_stop, encoding, kept(8), entries(5),
                           save_question, thanks}),
       {running, kept_line(8), entries_line(5), stopped_table},
       0},
      {"the text as its own stop words",
       {d + "text.txt", "utf-8", "是", d + "text.txt", "utf-8", "否"},
       join(opening, lines{wait, stop_question, pick_stop, open_stop, encoding, kept(0), entries(0),
                           save_question, thanks}),
       {running, kept_line(0), entries_line(0), "[]"},
       0},
      {"an empty stop-word file",
       {d + "text.txt", "utf-8", "是", d + "empty.txt", "gb18030", "否"},
       join(opening, lines{wait, stop_question, pick_stop, open_stop, encoding, kept(11),
                           entries(7), save_question, thanks}),
       {running, kept_line(11), entries_line(7), full_table},
       0},
      {"an empty text, saved",
       {d + "empty.txt", "utf-8", "否", "是", d + "empty-result"},
       join(opening, lines{wait, stop_question, entries(0), save_question, save_dialog, saved}),
       {running, entries_line(0), "[]", "保存文件完成！"},
       0,
       "empty-result.xls"},
      {"no file chosen",
       {std::nullopt, "utf-8"},
       join(opening, lines{wait, bad_file}),
       {running},
       1},
      {"a text that does not decode",
       {d + "gbk.txt", "utf-8"},
       join(opening, lines{wait, bad_file}),
       {running},
       1},
      {"a bad stop-word file",
       {d + "text.txt", "utf-8", "是", d + "gbk.txt", "utf-8"},
       join(opening, lines{wait, stop_question, pick_stop, open_stop, encoding, bad_file}),
       {running},
       1},
      {"the encoding box closed",
       {d + "text.txt", std::nullopt, std::nullopt, std::nullopt},
       join(opening, lines{wait, stop_question, entries(7), save_question, thanks}),
       {running, entries_line(7), full_table},
       0},
      {"Unicude reads UTF-16",
       {d + "utf16.txt", "Unicude", "否", "否"},
       join(opening, lines{wait, stop_question, entries(2), save_question, thanks}),
       {running, entries_line(2),
        "[('我', 'r', 1, '50.00000000%'), ('爱', 'v', 1, '50.00000000%')]"},
       0},
      {"save cancelled, then saved; a wildcard name asks again",
       {d + "text.txt", "utf-8", "否", "是", std::nullopt, "是", d + "*", d + "a?b", d + "again"},
       join(opening, lines{wait, stop_question, entries(7), save_question, save_dialog,
                           save_question, save_dialog, save_dialog, save_dialog, saved}),
       {running, entries_line(7), full_table, "保存文件完成！"},
       0,
       "again.xls"},
      {"an existing file refused, then replaced",
       {d + "text.txt", "utf-8", "否", "是", d + "existing", "否", d + "existing", std::nullopt,
        d + "existing", "是"},
       join(opening,
            lines{wait, stop_question, entries(7), save_question, save_dialog,
                  overwrite(d + "existing.xls"), save_dialog, overwrite(d + "existing.xls"),
                  save_dialog, overwrite(d + "existing.xls"), saved}),
       {running, entries_line(7), full_table, "保存文件完成！"},
       0,
       "existing.xls"},
      {"a failing write asks again",
       {d + "text.txt", "utf-8", "否", "是", d + "missing/out", "是", d + "folder", "是", "否"},
       join(opening, lines{wait, stop_question, entries(7), save_question, save_dialog, save_failed,
                           save_question, save_dialog, overwrite(d + "folder.xls"), save_failed,
                           save_question, thanks}),
       {running, entries_line(7), full_table},
       0},
  };
  // The same settings are used for every case.
  run_settings settings{model::default_path(), 2, {}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new dialog object per case, because the answer cursor only moves forward.
    scripted_dialogs ui(c.answers);
    std::ostringstream console;
    // The logic_error for an exhausted script is caught here, so the boxes recorded so far are
    // still compared below.
    try {
      EXPECT_EQ(run_molan(ui, console, settings), c.exit_code);
    } catch (const std::logic_error& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(ui.boxes, c.boxes);
    std::vector<std::string> console_lines;
    std::istringstream in(console.str());
    // std::getline drops each line break, so the expected console lines carry none.
    for (std::string line; std::getline(in, line);) console_lines.push_back(line);
    EXPECT_EQ(console_lines, c.console);
    // Only cases that end with a saved file check its structure; an empty list of problems means
    // the file is well formed.
    if (!c.saved_file.empty()) {
      EXPECT_EQ(testing::xls_structure_problems(testing::read_file(dir.path() / c.saved_file)),
                std::vector<std::string>{});
    }
  }
}

// Reading and decoding happen in the progress window, for the stop-word file too.
TEST(Run, ProgressWindowsCoverReadingAndStopWords) {
  testing::scratch_dir dir;
  const std::string text = dir.write("text.txt", "我爱北京。我爱北京\t天安门。\n").string();
  const std::string stop = dir.write("stop.txt", "我\n").string();
  const std::string gbk = dir.write("gbk.txt", "\xD6\xD0\xCE\xC4").string();
  // Each file's 41 and 4 bytes count twice: once read and decoded, once cut.
  const std::string window = "墨岚——栖梧社 | 正在分词和统计词频…… | ";
  // text.txt is 41 bytes, counted twice (82); stop.txt is "我\n", 4 bytes, so 8.
  const std::string read_text = window + "82/82", read_stop = window + "8/8";
  const struct {
    std::string name;
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> waits;
  } cases[] = {
      {"stop words", {text, "utf-8", "是", stop, "utf-8", "否"}, {read_text, read_stop}},
      {"a text that does not decode", {gbk, "utf-8"}, {window + "failed"}},
      {"a bad stop-word file", {text, "utf-8", "是", gbk, "utf-8"}, {read_text, window + "failed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_dialogs ui(c.answers);
    std::ostringstream console;
    // The exit status is not checked here; only the progress windows are.
    run_molan(ui, console, {model::default_path(), 2, {}});
    EXPECT_EQ(ui.waits, c.waits);
  }
}

TEST(Run, ErrorReportsShowTheFailure) {
  testing::scratch_dir dir;
  const auto gbk = dir.write("gbk.txt", "\xD6\xD0\xCE\xC4");
  scripted_dialogs ui({gbk.string(), "utf-8"});
  std::ostringstream console;
  // The same decode failure as in Run.FollowsEveryPath, checked here through its details: the
  // exception type name comes first, then the message with the path, encoding, byte and offset.
  run_molan(ui, console, {model::default_path(), 1, {}});
  ASSERT_EQ(ui.error_details.size(), 1u);
  EXPECT_EQ(ui.error_details[0], "molan::read_error: decode error: '" + gbk.string() +
                                     "' is not valid utf-8: byte 0xD6 at byte offset 0");

  // gb18030 does not fail on these bytes, so the error here comes from the missing model file.
  scripted_dialogs no_model({gbk.string(), "gb18030"});
  run_molan(no_model, console, {dir.path() / "missing.model", 1, {}});
  ASSERT_EQ(no_model.error_details.size(), 1u);
  // Only the prefix is matched, since the rest of the message depends on the path.
  EXPECT_NE(no_model.error_details[0].find("molan::model_error: model error:"), std::string::npos);
}

TEST(Run, UserDictionariesAreReportedOnTheConsole) {
  testing::scratch_dir dir;
  const std::string text = dir.write("text.txt", "我用软件包管理器安装软件包").string();
  const auto dictionary = dir.write("terms.txt", "软件包管理器 nz\n中 文\n");
  // No stop words, then a closed save question, so both runs end without saving.
  const std::vector<std::optional<std::string>> answers = {text, "utf-8", "否", std::nullopt};
  scripted_dialogs plain(answers), with_terms(answers);
  std::ostringstream plain_console, console;
  run_molan(plain, plain_console, {model::default_path(), 1, {}});
  // The only difference from the plain run is the user dictionary in the settings.
  run_molan(with_terms, console, {model::default_path(), 1, {dictionary}});
  // A dictionary adds console output but no boxes.
  EXPECT_EQ(with_terms.boxes.size(), plain.boxes.size());
  // The bad second line is reported by file, line number and its text.
  EXPECT_NE(console.str().find("user dictionary '" + dictionary.string() + "' line 2: '中 文'"),
            std::string::npos)
      << console.str();
  // A summary line with the entry count, a tab and the path is expected as well.
  EXPECT_NE(console.str().find("user dictionary: 2 entries\t" + dictionary.string() + "\n"),
            std::string::npos);
  // The dictionary word appears in the console output.
  EXPECT_NE(console.str().find("软件包管理器"), std::string::npos);

  // A dictionary that cannot be read ends the run with an error report naming it.
  scripted_dialogs missing({text, "utf-8"});
  // The path does not exist, so the dictionary cannot be read.
  run_molan(missing, console, {model::default_path(), 1, {dir.path() / "missing.txt"}});
  ASSERT_EQ(missing.error_details.size(), 1u);
  EXPECT_NE(missing.error_details[0].find("user dictionary error: '" +
                                          (dir.path() / "missing.txt").string()),
            std::string::npos)
      << missing.error_details[0];
}

}  // namespace
}  // namespace molan
