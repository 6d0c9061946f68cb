// A file's bytes read whole into memory of their own, read-only while the object lives. They
// keep their address across moves, so views into them stay valid. Reading is the platform's
// (loaded_file_posix.cc); another platform is another implementation file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace molan {

class loaded_file {
 public:
  // What kept a file from being read, such as "cannot be opened: Permission denied".
  class error : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Holds nothing.
  loaded_file() = default;
  // Reads the regular file at path. Throws loaded_file::error, or std::bad_alloc.
  explicit loaded_file(const std::filesystem::path& path);

  loaded_file(loaded_file&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  loaded_file& operator=(loaded_file&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~loaded_file();

  // The file's bytes; empty for an empty file.
  std::string_view bytes() const { return {data_, size_}; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace molan
