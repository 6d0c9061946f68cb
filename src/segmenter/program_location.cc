/*
 * Looks for a data file beside the running program, then under its ../share/molan, returning the
 * first place that exists.
 */
#include "segmenter/program_location.h"

namespace molan {

std::vector<std::filesystem::path> data_file_places(const std::filesystem::path& name) {
  const std::filesystem::path folder = running_program().parent_path();
  // lexically_normal folds the "..", giving prefix/share/molan/name.
  return {folder / name, (folder / ".." / "share" / "molan" / name).lexically_normal()};
}

std::optional<std::filesystem::path> find_data_file(const std::filesystem::path& name) {
  for (const auto& place : data_file_places(name)) {
    std::error_code error;
    // The error_code overload makes an unreadable place count as missing instead of throwing.
    if (std::filesystem::exists(place, error)) return place;
  }
  return std::nullopt;
}

}  // namespace molan
