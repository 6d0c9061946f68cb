// A file's bytes mapped read-only into memory. They keep their address while the object
// lives, across moves, so views into them stay valid. The mapping is the platform's
// (mapped_file_posix.cc); another platform is another implementation file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace molan {

class mapped_file {
 public:
  // What kept a file from being mapped, such as "cannot be opened: Permission denied".
  class error : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Maps nothing.
  mapped_file() = default;
  // Maps the regular file at path. Throws mapped_file::error.
  explicit mapped_file(const std::filesystem::path& path);

  mapped_file(mapped_file&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  mapped_file& operator=(mapped_file&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~mapped_file();

  // The file's bytes; empty for an empty file.
  std::string_view bytes() const { return {data_, size_}; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace molan
