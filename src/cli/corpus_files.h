// The text files that molan-cli's file arguments name.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace molan {

// The pattern a file under a folder argument must match by default.
inline constexpr const char* default_corpus_glob = "*.txt";

// The files that arguments name, in their order: a folder stands for every regular file
// below it, at any depth, whose name matches glob (fnmatch), in sorted path order; any
// other argument stands for itself. Throws read_error for a folder that cannot be listed or holds
// no such file.
std::vector<std::filesystem::path> corpus_files(std::span<const std::filesystem::path> arguments,
                                                const std::string& glob = default_corpus_glob);

}  // namespace molan
