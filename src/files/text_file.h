// Reading a text file in an encoding the user picked, into one UTF-8 string.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "files/encodings.h"

namespace molan {

// A text file could not be read: no path, a path that cannot be opened, an unknown
// encoding label, or bytes that are not valid in the chosen encoding. The message names
// the kind of failure and the detail.
class read_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole text of the file at path, decoded strictly with the encoding of text_encodings
// that label selects (no label: the system's default), with CR LF and lone CR turned into
// LF. "utf-8" keeps a byte-order mark as U+FEFF; "Unicude" drops it. Throws read_error.
std::string read_text_file(const std::optional<std::filesystem::path>& path,
                           const std::optional<std::string>& label);

// Every byte of the file at path, read until its end. Throws read_error.
std::string read_file_bytes(const std::filesystem::path& path);

// Decodes bytes as read_text_file does; name is only used in messages. Throws read_error.
std::string decode_text(std::string_view bytes, const std::optional<std::string>& label,
                        std::string_view name);

}  // namespace molan
