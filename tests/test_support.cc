/*
 * Implements the test helpers. Scratch folders are made with mkdtemp and removed on destruction.
 * Files are read and written byte for byte. Shell commands run through popen with their standard
 * output captured. Text is quoted for the shell or escaped for reader listings. The manual-page
 * text and the CLI runs both go through run_command, so they share its exit-code rule.
 */
#include "test_support.h"

#include <fmt/format.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace molan::testing {

scratch_dir::scratch_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "molan-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so pattern must be a mutable string, and
  // afterwards it holds the folder's path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
  path_ = pattern;
}

scratch_dir::~scratch_dir() {
  std::error_code ignored;
  // Owner permissions are added back first so remove_all can enter folders a test made unreadable;
  // errors are ignored so the destructor never throws.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path scratch_dir::write(std::string_view name, std::string_view bytes) const {
  const std::filesystem::path file = path_ / std::filesystem::u8path(name);
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
  return file;
}

std::string utf8_of(char32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  // Two bytes cover U+0080 to U+07FF, so U+00A0 gives C2 A0; every larger value takes the
  // three-byte form.
  if (c < 0x800) return {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
  return {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F))};
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

command_result run_command(const std::string& command) {
  command_result result;
  FILE* pipe = popen(command.c_str(), "r");
  // When popen fails, exit_code keeps its default of -1 and output stays empty.
  if (!pipe) return result;
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.output.append(buffer, n);
  }
  const int status = pclose(pipe);
  // A command ended by a signal also reports -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // A quote ends the quoted run, adds an escaped quote and reopens it, so it's becomes
      // 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string escape_like_readers(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string chinese_manual_pages(const std::string& folders, std::size_t bytes) {
  // LC_ALL=C keeps the sort order the same under any locale. iconv -c drops invalid bytes,
  // including a character that head cut in half.
  return run_command("cd /usr/share/man/zh_CN && find " + folders +
                     " -name '*.gz' | LC_ALL=C sort | xargs zcat 2>/dev/null | head -c " +
                     std::to_string(bytes) + " | iconv -f utf-8 -t utf-8 -c 2>/dev/null")
      .output;
}

std::string small_hmm_tables() {
  std::string text;
  for (char position : {'B', 'E', 'M', 'S'}) {
    for (int tag = 0; tag < 64; ++tag) text += fmt::format("state {} t{:02}\n", position, tag);
  }
  return text + "start 0 -0x1p+0\ntrans 0 64 -0x1p-1\nemit 0 19968 -0x1.8p+1\nchars 19968 192 0\n";
}

command_result molan_cli(const std::string& arguments, const std::filesystem::path& err) {
  // The CLI is found in the folder of the running test program through /proc/self/exe.
  const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "molan-cli";
  return run_command(shell_quote(program.string()) + " " + arguments + " 2>" +
                     shell_quote(err.string()));
}

}  // namespace molan::testing
