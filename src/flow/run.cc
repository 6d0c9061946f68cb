#include "flow/run.h"

#include <fmt/format.h>

#include <future>
#include <optional>

#include "analysis/text_count.h"
#include "files/text_file.h"
#include "flow/failure.h"
#include "flow/result_steps.h"
#include "flow/texts.h"

namespace molan {
namespace {

// Reads, cuts and counts the text, after the wait box. The caller reports any failure
// and ends the run.
word_counts read_and_count(dialogs& ui, const std::optional<std::filesystem::path>& txt_file,
                           const std::optional<std::string>& txt_bm, std::string& text,
                           std::future<model>& model_loading, std::optional<model>& m,
                           unsigned threads) {
  ui.show_message("程序正在运行中，如果您的文本数据量过大，将导致耗时较长……", "友情提示——栖梧社");
  text = read_text_file(txt_file, txt_bm);
  m.emplace(model_loading.get());
  word_counts counts;
  ui.wait_for([&](progress_meter& meter) {
    meter.set_total(text.size());
    counts = count_text(*m, text, threads, &meter.done());
  });
  return counts;
}

}  // namespace

int run_molan(dialogs& ui, std::ostream& console, const run_settings& settings) {
  console << "程序正在运行中……" << std::endl;
  // The model loads while the user answers the first boxes.
  std::future<model> model_loading =
      std::async(std::launch::async, [file = settings.model_file] { return model::load(file); });

  ui.show_message(texts::welcome, texts::maker_title);
  ui.show_message(texts::welcome, texts::maker_title);
  ui.show_message("请选择您要分析的文本！(当前只支持.txt文件)", "请选择您要分析的文本—栖梧社");
  const auto txt_file = ui.ask_open_path("请选择您需要分析的文本", "选择文件—栖梧社");
  const auto txt_bm =
      ui.ask_choice(texts::encoding_question, texts::encoding_title, texts::encodings);

  std::string text;
  std::optional<model> m;
  word_counts counts;
  try {
    counts = read_and_count(ui, txt_file, txt_bm, text, model_loading, m, settings.threads);
  } catch (...) {
    ui.show_error_report(texts::bad_file, texts::maker_title,
                         describe_failure(std::current_exception()));
    return 1;
  }

  const auto tjtyc = ui.ask_choice("请问是否添加停用词文本(当前只支持.txt文件)",
                                   "是否添加停用词文本——栖梧社", texts::yes_no);
  if (tjtyc == texts::yes) {
    ui.show_message("请选择您的停用词文本！(当前只支持.txt文件)", "请选择您的停用词文本—栖梧社");
    const auto stop_txt_file = ui.ask_open_path("请选择您的停用词文本", "选择文件");
    const auto stop_bm =
        ui.ask_choice(texts::encoding_question, texts::encoding_title, texts::encodings);
    try {
      const std::string stop_text = read_text_file(stop_txt_file, stop_bm);
      counts.remove(stop_words_of(*m, stop_text));
      const std::int64_t n = counts.kept_total();
      console << fmt::format("开启停用词后的词语数量是：    {}    个", n) << std::endl;
      ui.show_message(fmt::format("开启停用词后的词语数量是：{}  个", n));
    } catch (...) {
      ui.show_error_report(texts::bad_file, texts::maker_title,
                           describe_failure(std::current_exception()));
      return 1;
    }
  }

  console << fmt::format("分词后共有词语数量：    {}    个", counts.size()) << std::endl;
  ui.show_message(fmt::format("分词后共有词语数量：{}  个", counts.size()));

  result_steps(ui, console, counts);
  return 0;
}

}  // namespace molan
