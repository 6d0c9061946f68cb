// Reading a text file in an encoding the user picked, into one UTF-8 string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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

// Decodes a text whose bytes come in blocks, exactly as decode_text decodes them whole.
class text_decoder {
 public:
  // Decodes with the encoding of text_encodings that label selects (no label: the system's
  // default); name is only used in messages. Throws read_error for an unknown label.
  text_decoder(const std::optional<std::string>& label, std::string name);
  text_decoder(text_decoder&&) noexcept;
  ~text_decoder();

  // Appends the text of the next bytes of the input to out; last: no bytes follow. A
  // character cut by the end of bytes is decoded with the bytes that follow. Throws
  // read_error, naming the offset in the whole input.
  void decode(std::string_view bytes, bool last, std::string& out);

  // The most bytes of text that bytes of input decode to.
  std::size_t most_text_bytes(std::size_t bytes) const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// Called with the text of a file as it is read, piece by piece, and the number of the
// file's bytes read so far. Each piece ends after a line feed, except the last one. The
// sink may take the text by swapping it with a string of its own, whose room the reading
// reuses and whose content it drops.
using text_block_sink = std::function<void(std::string& text, std::size_t bytes_read)>;

// Reads the file at path in blocks of block_size bytes and decodes it as read_text_file
// does, handing the text to on_text as it comes: only a block, its text and a line that
// runs on from the block before are held at once. The first block is first_block_size
// bytes and each after it twice the one before, up to block_size, so that the first text
// comes soon. Throws read_error, and what on_text throws.
void read_text_file_in_blocks(const std::filesystem::path& path,
                              const std::optional<std::string>& label, std::size_t block_size,
                              const text_block_sink& on_text, std::size_t skip = 0,
                              std::size_t first_block_size = SIZE_MAX);

// The whole text of the file at path, decoded strictly with the encoding of text_encodings
// that label selects (no label: the system's default), with CR LF and lone CR turned into
// LF. "utf-8" keeps a byte-order mark as U+FEFF; "Unicude" drops it. The first skip bytes
// of the file are left out, and offsets in messages count from after them. Throws
// read_error.
std::string read_text_file(const std::optional<std::filesystem::path>& path,
                           const std::optional<std::string>& label, std::size_t skip = 0);

// An encoding told from a file's bytes.
struct detected_encoding {
  std::string label;
  std::size_t skip = 0;  // the bytes at the file's start that are no text: a UTF-8 BOM
};

// The label that detect_encoding gives the bytes of the file at path, found reading it in
// blocks; a UTF-8 byte-order mark is to be skipped. Throws read_error.
detected_encoding detect_file_encoding(const std::filesystem::path& path);

// Decodes bytes as read_text_file does; name is only used in messages. Throws read_error.
std::string decode_text(std::string_view bytes, const std::optional<std::string>& label,
                        std::string_view name);

}  // namespace molan
