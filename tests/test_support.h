// Helpers for tests: scratch folders, files and running outside programs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace molan::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes bytes to the file name inside the folder and returns its path.
  std::filesystem::path write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// A character below U+10000 in UTF-8.
std::string utf8_of(char32_t c);

// The whole content of a file.
std::string read_file(const std::filesystem::path& path);

// What a shell command printed on standard output, and how it exited.
struct command_result {
  int exit_code = -1;
  std::string output;
};
command_result run_command(const std::string& command);

// Runs the molan-cli beside the test program with arguments (shell words); standard error
// goes to the file err.
command_result molan_cli(const std::string& arguments, const std::filesystem::path& err);

// The command line's quoted form of text for /bin/sh.
std::string shell_quote(std::string_view text);

// Text as the table readers print a cell (read_xls.py and its kind): backslash, tab, line
// feed and carriage return written as \\, \t, \n and \r.
std::string escape_like_readers(std::string_view text);

// About bytes of Chinese text from the manual pages below the folders of
// /usr/share/man/zh_CN given (such as "man1" or "man5 man8"), in a stable order, as valid
// UTF-8.
std::string chinese_manual_pages(const std::string& folders, std::size_t bytes);

// Part-of-speech HMM tables as the model builder reads them: every state, one transition,
// one emission, and U+4E00 allowed two states.
std::string small_hmm_tables();

}  // namespace molan::testing
