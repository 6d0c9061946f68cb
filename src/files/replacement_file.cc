/*
 * Implements replacement_file with POSIX calls: the constructor reserves a unique hidden sibling
 * of the target with mkstemp, put_in_place sets its mode, syncs it and renames it over the target,
 * and the destructor unlinks it if that never happened.
 */
#include "files/replacement_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "files/atomic_file.h"

namespace molan {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int error) {
  throw write_error(
      fmt::format("write error: cannot write '{}': {}", path.string(), std::strerror(error)));
}

// The permissions a new file gets: those of the file it replaces, or the usual ones.
mode_t new_file_mode(const std::filesystem::path& path) {
  struct stat existing {};
  // Only the permission bits, setuid, setgid and sticky included, are kept, not the file type
  // bits.
  if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  // The umask can only be read by setting it, so it is set to 0 and restored at once; a mask of
  // 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

replacement_file::replacement_file(std::filesystem::path target) : target_(std::move(target)) {
  if (target_.filename().empty()) fail(target_, EISDIR);
  const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
  // Appended piece by piece, which also keeps g++ 12 from a false -Wrestrict warning.
  std::string name = (folder / ".").string();
  name += target_.filename().string();
  name += ".XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) fail(target_, errno);
  ::close(fd);
  path_ = name;
}

replacement_file::~replacement_file() {
  if (!in_place_) ::unlink(path_.c_str());
}

void replacement_file::put_in_place() {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(target_, errno);
  if (::fchmod(fd, new_file_mode(target_)) != 0 || ::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    fail(target_, error);
  }
  ::close(fd);
  // rename replaces the target in one step within a file system, which is why the new file is
  // created in the target's folder.
  if (::rename(path_.c_str(), target_.c_str()) != 0) fail(target_, errno);
  in_place_ = true;
}

}  // namespace molan
