// Reading a file whole, and memory for large arrays, with POSIX calls. A file is read into
// memory of its own rather than mapped: a model of many megabytes then lies in huge pages,
// whose first touch (the checksum's pass) costs far less than that of the page cache's small
// pages, and whose look-ups miss the TLB less.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "segmenter/double_array.h"
#include "segmenter/loaded_file.h"

namespace molan {
namespace {

// The size of a huge page. The kernel backs a large anonymous mapping with huge pages only
// where they fit whole, and aligns the mapping for them only when its length is a multiple of
// one; every other page is a small one, each faulted in on its own, and slowly.
constexpr std::size_t huge_page = std::size_t{2} << 20;

// The length to map for bytes of large memory.
std::size_t mapped_length(std::size_t bytes) {
  return bytes < huge_page ? bytes : (bytes + huge_page - 1) / huge_page * huge_page;
}

[[noreturn]] void fail(const char* what) {
  throw loaded_file::error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

loaded_file::loaded_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot be opened");
  const auto close_and_fail = [fd](const char* what) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    fail(what);
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) close_and_fail("cannot be read");
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    throw error("is not a regular file");
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) {
    ::close(fd);
    return;
  }
  char* data = nullptr;
  try {
    data = static_cast<char*>(allocate_large(size));
  } catch (...) {
    ::close(fd);
    throw;
  }
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(done));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    release_large(data, size);
    if (n == 0) {
      ::close(fd);
      throw error("was cut short while it was read");
    }
    close_and_fail("cannot be read");
  }
  ::close(fd);
  ::mprotect(data, size, PROT_READ);
  data_ = data;
  size_ = size;
}

loaded_file::~loaded_file() {
  if (data_ != nullptr) release_large(const_cast<char*>(data_), size_);
}

void* allocate_large(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  const std::size_t length = mapped_length(bytes);
  void* memory =
      ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(memory, length, MADV_HUGEPAGE);
#endif
  return memory;
}

void release_large(void* memory, std::size_t bytes) {
  if (memory != nullptr) ::munmap(memory, mapped_length(bytes));
}

}  // namespace molan
