// Writing a file whole or not at all.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace molan {

// A file could not be written; the message names the file and the reason.
class write_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes bytes to a new file beside path and renames it over path once it is complete, so
// that a failure leaves neither a partial file nor a changed old one. Throws write_error.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace molan
