/*
 * Starts molan-draw as a child process with a pipe as its standard input, writes the table into
 * the pipe and waits for the child to end. A failure of pipe, spawn or wait becomes a draw_error
 * naming the program. A child that stops reading early only ends the write.
 */
#include "cli/draw_process.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

// Passed to posix_spawn so that the child gets our environment.
extern char** environ;

namespace molan {
namespace {

// error is an errno value, or the code that posix_spawn returns.
[[noreturn]] void fail(const std::filesystem::path& program, int error) {
  throw draw_error(
      fmt::format("draw error: cannot run '{}': {}", program.string(), std::strerror(error)));
}

// Writes bytes to fd until done or the reader is gone. SIGPIPE is held back on this
// thread meanwhile and a pending one taken away, so a reader that quits early does not
// end us.
void write_all(int fd, std::string_view bytes) {
  sigset_t pipe_signal;
  sigset_t old_mask;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // The signal mask is per thread, so other threads keep their own handling of SIGPIPE.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
  bool broken = false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Any write failure ends the loop. Only EPIPE also means that a SIGPIPE may be pending.
      broken = errno == EPIPE;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (broken) {
    const timespec no_wait{0, 0};
    // A zero timeout takes the pending signal without waiting, so restoring the mask below does
    // not deliver it.
    sigtimedwait(&pipe_signal, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

}  // namespace

std::filesystem::path draw_program_path() {
  // Relies on Linux's /proc to find the running program's own path.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "molan-draw";
}

int run_draw_program(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments, std::string_view table) {
  int pipe_ends[2];
  // O_CLOEXEC keeps both ends out of the child except the copy on its standard input. The child
  // then sees end of file once our write end is closed.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) fail(program, errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);

  std::vector<char*> argv;
  std::string name = program.string();
  argv.push_back(name.data());
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  const int started = posix_spawn(&child, name.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[0]);
  if (started != 0) {
    ::close(pipe_ends[1]);
    fail(program, started);
  }
  write_all(pipe_ends[1], table);
  ::close(pipe_ends[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) fail(program, errno);
  }
  // For example, a child killed by signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace molan
