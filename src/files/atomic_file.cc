/*
 * Replaces a file by writing to a temporary file that mkstemp creates in the same folder, then
 * renaming it over the target. Each failure after the temporary exists removes it and throws
 * write_error with the reason.
 */
#include "files/atomic_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace molan {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int error) {
  throw write_error(
      fmt::format("write error: cannot write '{}': {}", path.string(), std::strerror(error)));
}

// The permissions a new file gets: those of the file it replaces, or the usual ones.
mode_t new_file_mode(const std::filesystem::path& path) {
  struct stat existing {};
  // Only the permission bits are copied, set-id and sticky bits included.
  if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  // umask can only be read by setting it, so it is set back at once. With umask 022 the result is
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  if (path.filename().empty()) fail(path, EISDIR);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  std::string partial = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  // mkstemp fills in the six X's in place, hence the writable buffer. It creates the file with
  // mode 0600, which fchmod replaces below.
  const int fd = ::mkstemp(partial.data());
  if (fd < 0) fail(path, errno);
  const auto give_up = [&](int error) {
    ::close(fd);
    ::unlink(partial.c_str());
    fail(path, error);
  };
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried, and a short write goes on from where it stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) give_up(errno);
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, new_file_mode(path)) != 0 || ::fsync(fd) != 0) give_up(errno);
  if (::close(fd) != 0) {
    // errno is saved before unlink can change it.
    const int error = errno;
    ::unlink(partial.c_str());
    fail(path, error);
  }
  if (::rename(partial.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(partial.c_str());
    fail(path, error);
  }
}

}  // namespace molan
