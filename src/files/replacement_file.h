// A new file beside a target path, filled by a writer that only takes a path and then put
// in the target's place, so that a failed write leaves neither a partial file nor a changed
// old one.
#pragma once

#include <filesystem>

namespace molan {

class replacement_file {
 public:
  // Creates an empty file with a fresh hidden name in target's folder. Throws write_error
  // naming target.
  explicit replacement_file(std::filesystem::path target);
  // Removes the new file unless it was put in place.
  ~replacement_file();
  replacement_file(const replacement_file&) = delete;
  replacement_file& operator=(const replacement_file&) = delete;

  // The new file's path, for the writer.
  const std::filesystem::path& path() const { return path_; }

  // Gives the new file the permissions of the file it replaces (or the usual ones), flushes
  // it to disk and renames it over the target. Throws write_error naming the target.
  void put_in_place();

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
  bool in_place_ = false;
};

}  // namespace molan
