/*
 * Expands the file arguments into a list of text files. A folder is walked at every depth and its
 * files are filtered by a shell-style pattern on their name alone. Any other argument is passed on
 * unchanged, whether or not it exists.
 */
#include "cli/corpus_files.h"

#include <fmt/format.h>
#include <fnmatch.h>

#include <algorithm>

#include "files/text_file.h"

namespace molan {
namespace {

// The regular files below folder whose names match glob, sorted.
std::vector<std::filesystem::path> files_below(const std::filesystem::path& folder,
                                               const std::string& glob) {
  std::vector<std::filesystem::path> files;
  // The error_code forms turn a listing failure into a read_error, and the walk stops at the first
  // one.
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // With flags 0, a leading dot in a name is matched like any other character.
    if (fnmatch(glob.c_str(), name.c_str(), 0) == 0 && it->is_regular_file()) {
      files.push_back(it->path());
    }
  }
  if (error) {
    throw read_error(
        fmt::format("read error: cannot list '{}': {}", folder.string(), error.message()));
  }
  if (files.empty()) {
    throw read_error(fmt::format("read error: no file under '{}' has a name that matches '{}'",
                                 folder.string(), glob));
  }
  // Only the files of one folder are sorted; the arguments themselves keep their order.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<std::filesystem::path> corpus_files(std::span<const std::filesystem::path> arguments,
                                                const std::string& glob) {
  std::vector<std::filesystem::path> files;
  for (const std::filesystem::path& argument : arguments) {
    std::error_code error;
    // is_directory reports false on an error, so a missing or unreadable path is passed on as a
    // file.
    if (std::filesystem::is_directory(argument, error)) {
      for (auto& file : files_below(argument, glob)) files.push_back(std::move(file));
    } else {
      files.push_back(argument);
    }
  }
  return files;
}

}  // namespace molan
