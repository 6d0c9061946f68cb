// Mapping a file, and memory for large arrays, with POSIX mmap.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "segmenter/double_array.h"
#include "segmenter/mapped_file.h"

namespace molan {
namespace {

// Linux reads the whole file in at once; elsewhere pages come in when first touched.
#ifdef MAP_POPULATE
constexpr int populate = MAP_POPULATE;
#else
constexpr int populate = 0;
#endif

// The size of a huge page. The kernel backs a large anonymous mapping with huge pages only
// where they fit whole, and aligns the mapping for them only when its length is a multiple of
// one; every other page is a small one, each faulted in on its own, and slowly.
constexpr std::size_t huge_page = std::size_t{2} << 20;

// The length to map for bytes of large memory.
std::size_t mapped_length(std::size_t bytes) {
  return bytes < huge_page ? bytes : (bytes + huge_page - 1) / huge_page * huge_page;
}

[[noreturn]] void fail(const char* what) {
  throw mapped_file::error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

mapped_file::mapped_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot be opened");
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw error("is not a regular file");
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) {
    ::close(fd);
    return;
  }
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | populate, fd, 0);
  const int mmap_errno = errno;
  ::close(fd);
  errno = mmap_errno;
  if (data == MAP_FAILED) fail("cannot be mapped");
  data_ = static_cast<const char*>(data);
  size_ = size;
}

mapped_file::~mapped_file() {
  if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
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
