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
#include <memory>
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

// Throws what kept a file from being read, with errno's reason; the message is made before
// the descriptor and the memory below are let go.
[[noreturn]] void fail(const char* what) {
  throw loaded_file::error(std::string(what) + ": " + std::strerror(errno));
}

// A file opened for reading, closed when it goes out of scope.
struct open_file {
  explicit open_file(const std::filesystem::path& path)
      : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~open_file() {
    if (fd >= 0) ::close(fd);
  }
  open_file(const open_file&) = delete;
  open_file& operator=(const open_file&) = delete;

  const int fd;
};

// Gives large memory back, for a std::unique_ptr that owns it.
struct large_release {
  std::size_t bytes;
  void operator()(char* memory) const { release_large(memory, bytes); }
};

}  // namespace

loaded_file::loaded_file(const std::filesystem::path& path) {
  const open_file file(path);
  if (file.fd < 0) fail("cannot be opened");
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) fail("cannot be read");
  if (!S_ISREG(info.st_mode)) throw error("is not a regular file");
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) return;
  std::unique_ptr<char, large_release> data(static_cast<char*>(allocate_large(size)),
                                            large_release{size});
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pread(file.fd, data.get() + done, size - done, static_cast<off_t>(done));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      throw error("was cut short while it was read");
    } else if (errno != EINTR) {
      fail("cannot be read");
    }
  }
  ::mprotect(data.get(), size, PROT_READ);
  size_ = size;
  data_ = data.release();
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
