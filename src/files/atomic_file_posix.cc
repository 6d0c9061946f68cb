/*
 * Replaces a file whole. A new file with a random name is created beside it with O_EXCL, filled,
 * given the old file's permissions if there is one, synced and renamed over the target. Every
 * failure after creation closes and removes the partial file and throws write_error naming the
 * target.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "files/atomic_file.h"

namespace molan {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int error) {
  throw write_error(
      fmt::format("write error: cannot write '{}': {}", path.string(), std::strerror(error)));
}

// A new, empty file beside path, named after it with a random ending: ".name.XXXXXX".
struct partial_file {
  int fd = -1;
  std::filesystem::path path;
};

// Creates the partial file with the permissions of any new file: 0666 less the umask,
// which the kernel applies.
partial_file create_partial_file(const std::filesystem::path& path) {
  static constexpr std::string_view letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // There is one generator per thread, seeded once from random_device.
  thread_local std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For "out/cloud.png" this gives "out/.cloud.png." plus six random letters; for a bare
    // "cloud.png" the folder is ".".
    std::filesystem::path partial = folder / ".";
    partial += path.filename();
    std::string ending = ".";
    for (int i = 0; i < 6; ++i) ending += letters[letter(random)];
    partial += ending;
    // O_EXCL makes the open fail rather than reuse an existing file. O_CLOEXEC keeps the
    // descriptor out of programs this process starts.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, partial};
    // A name in use is retried, and any other error fails at once. After 100 names in use in a
    // row, it fails with EEXIST.
    if (errno != EEXIST) fail(path, errno);
  }
  fail(path, EEXIST);
}

}  // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  if (path.filename().empty()) fail(path, EISDIR);
  const partial_file partial = create_partial_file(path);
  const auto give_up = [&](int error) {
    ::close(partial.fd);
    ::unlink(partial.path.c_str());
    fail(path, error);
  };
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(partial.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) give_up(errno);
    done += static_cast<std::size_t>(n);
  }
  // A file that is replaced keeps its permissions.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && ::fchmod(partial.fd, existing.st_mode & 07777) != 0) {
    give_up(errno);
  }
  // Syncing before the rename puts the data on disk before the name points to it.
  if (::fsync(partial.fd) != 0) give_up(errno);
  if (::close(partial.fd) != 0) {
    // The error is saved before unlink can change errno.
    const int error = errno;
    ::unlink(partial.path.c_str());
    fail(path, error);
  }
  if (::rename(partial.path.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(partial.path.c_str());
    fail(path, error);
  }
}

}  // namespace molan
