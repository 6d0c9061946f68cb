/*
 * Drives the interactive run: loads the model on another thread while the user works through the
 * opening boxes, then cuts and counts the chosen text inside wait_for, optionally leaves out stop
 * words, reports the totals and hands the ranked rows to result_steps. A failure while reading
 * either file ends the run with status 1 after an error report.
 */
#include "flow/run.h"

#include <future>
#include <memory>
#include <optional>

#include "analysis/frequency_analysis.h"
#include "flow/failure.h"
#include "flow/result_steps.h"
#include "flow/texts.h"

namespace molan {
namespace {

// Shows the error report of a failed read; the run ends after it.
int report_bad_file(dialogs& ui) {
  // Must be called from inside a catch block, since current_exception is the failure being handled
  // there.
  ui.show_error_report(texts::bad_file, texts::maker_title,
                       describe_failure(std::current_exception()));
  return 1;
}

}  // namespace

int run_molan(dialogs& ui, std::ostream& console, const run_settings& settings) {
  console << texts::running << std::endl;
  // The model loads while the user answers the first boxes.
  std::future<model> model_loading = std::async(std::launch::async, [&settings] {
    return model::load(settings.model_file, settings.user_dicts);
  });

  ui.show_message(texts::welcome, texts::maker_title);
  ui.show_message(texts::welcome, texts::maker_title);
  ui.show_message(texts::pick_text, texts::pick_text_title);
  const auto txt_file = ui.ask_open_path(texts::open_text, texts::open_text_title);
  const auto txt_bm =
      ui.ask_choice(texts::encoding_question, texts::encoding_title, texts::encodings);

  std::optional<frequency_analysis> analysis;
  try {
    ui.show_message(texts::wait_notice, texts::wait_title);
    ui.wait_for(texts::maker_title, texts::progress, [&](progress_meter& meter) {
      // get() waits for the model and rethrows a load failure here, so a broken model or user
      // dictionary also ends in the bad-file report; the future can be read only once.
      auto loaded = std::make_shared<const model>(model_loading.get());
      for (const user_dict_summary& dictionary : loaded->user_dicts()) {
        for (const std::string& warning : dictionary.warnings) console << warning << '\n';
        console << "user dictionary: " << dictionary.entries << " entries\t"
                << dictionary.file.string() << std::endl;
      }
      // analysis is built on the worker thread but read after wait_for returns, which joins the
      // worker first.
      analysis.emplace(std::move(loaded), analysis_settings{settings.threads});
      analysis->add_texts({{txt_file, txt_bm}}, &meter);
    });
  } catch (...) {
    return report_bad_file(ui);
  }

  const auto tjtyc = ui.ask_choice(texts::stop_question, texts::stop_question_title, texts::yes_no);
  if (tjtyc == texts::yes) {
    ui.show_message(texts::pick_stop, texts::pick_stop_title);
    const auto stop_txt_file = ui.ask_open_path(texts::open_stop, texts::open_stop_title);
    const auto stop_bm =
        ui.ask_choice(texts::encoding_question, texts::encoding_title, texts::encodings);
    try {
      ui.wait_for(texts::maker_title, texts::progress, [&](progress_meter& meter) {
        analysis->add_stop_words({stop_txt_file, stop_bm}, &meter);
      });
      const std::int64_t n = analysis->kept_total();
      console << texts::kept_tokens_line(n) << std::endl;
      ui.show_message(texts::kept_tokens_message(n));
    } catch (...) {
      return report_bad_file(ui);
    }
  }

  // m counts the distinct entries, whether or not stop words were added.
  const std::size_t m = analysis->counts().size();
  console << texts::entries_line(m) << std::endl;
  ui.show_message(texts::entries_message(m));

  result_steps(ui, console, analysis->ranked_rows());
  return 0;
}

}  // namespace molan
