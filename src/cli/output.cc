/*
 * Reports output failures as write_error. Before each write or flush of standard output, errno is
 * cleared, so only a reason set by the failed call is named. check_writable looks at an output
 * file's folder up front, so a bad path fails before the long work that leads to the file.
 */
#include "cli/output.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "files/atomic_file.h"

namespace molan {
namespace {

[[noreturn]] void standard_output_failed(int error) {
  // With error zero, no reason is appended, and the message ends at "standard output".
  throw write_error(fmt::format("write error: cannot write standard output{}{}", error ? ": " : "",
                                error ? std::strerror(error) : ""));
}

[[noreturn]] void cannot_write(const std::filesystem::path& path, std::string_view reason) {
  // The UTF-8 form keeps the name's bytes as they are, whatever the locale.
  const std::u8string name = path.u8string();
  throw write_error(fmt::format(
      "write error: cannot write '{}': {}",
      std::string_view(reinterpret_cast<const char*>(name.data()), name.size()), reason));
}

}  // namespace

void write_standard_output(std::string_view text) {
  errno = 0;
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!std::cout) standard_output_failed(errno);
}

void flush_standard_output() {
  errno = 0;
  std::cout.flush();
  if (!std::cout) standard_output_failed(errno);
}

void check_writable(const std::filesystem::path& path) {
  std::error_code error;
  if (path.filename().empty() || std::filesystem::is_directory(path, error)) {
    cannot_write(path, std::strerror(EISDIR));
  }
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  const auto status = std::filesystem::status(folder, error);
  // A missing folder is told apart before the error code is looked at, so it gets its own reason.
  if (status.type() == std::filesystem::file_type::not_found) {
    cannot_write(path, std::strerror(ENOENT));
  }
  if (error) cannot_write(path, error.message());
  if (!std::filesystem::is_directory(status)) cannot_write(path, std::strerror(ENOTDIR));
  // Creating an entry needs both write and search permission on the folder.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) cannot_write(path, std::strerror(errno));
}

}  // namespace molan
