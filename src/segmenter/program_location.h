// Where the running program lies, and where the data files installed with it are found:
// beside the program (a build folder, or a copy unpacked in one place) or under
// ../share/molan/ relative to it (an installed copy: bin/ and share/molan/ of one prefix).
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace molan {

// The absolute path of the running program's executable file; empty when the system
// cannot tell. Platform-specific.
std::filesystem::path running_program();

// The places where the program's data file name is looked for, in order.
std::vector<std::filesystem::path> data_file_places(const std::filesystem::path& name);

// The first of data_file_places(name) that exists, if any.
std::optional<std::filesystem::path> find_data_file(const std::filesystem::path& name);

}  // namespace molan
