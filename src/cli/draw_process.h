// Drawing pictures from the command line: molan-cli hands the ranked table to molan-draw,
// a program of its own, so that molan-cli itself never loads Qt and starts fast. The
// program is started directly (posix_spawn), never through a shell.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace molan {

// molan-draw could not be started or fed; the message names the program and the reason.
class draw_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// molan-draw in the folder of the running program.
std::filesystem::path draw_program_path();

// Runs program with arguments (argv[1] on), its standard input the table (as molan-cli
// writes it) and its other streams ours, and waits for it. Returns its exit status, or
// 128 + the signal that ended it. Throws draw_error when it cannot be started.
int run_draw_program(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments, std::string_view table);

}  // namespace molan
