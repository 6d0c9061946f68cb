// What molan-cli writes: standard output checked for failed writes, and output files
// checked before the long work that leads to them.
#pragma once

#include <filesystem>
#include <string_view>

namespace molan {

// Writes text to standard output. Throws write_error naming standard output when a write
// fails (a full disk, a closed pipe).
void write_standard_output(std::string_view text);

// Sends what is buffered for standard output on. Throws write_error like
// write_standard_output.
void flush_standard_output();

// Checks that a file can be written at path: its folder exists and may be written to, and
// path is no folder. Throws write_error naming path and the reason.
void check_writable(const std::filesystem::path& path);

}  // namespace molan
