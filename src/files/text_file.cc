#include "files/text_file.h"

#include <fmt/format.h>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "files/encoding_detection.h"
#include "files/system_encoding.h"
#include "text/utf8.h"

namespace molan {
namespace {

// How one label is decoded.
struct decoding {
  std::string converter;  // ICU's name; UTF-8 is decoded without ICU
  std::string shown;      // the name used in messages
  bool private_use_invalid = false;
};

decoding decoding_of(const text_encoding& encoding) {
  return {std::string(encoding.converter), std::string(encoding.description),
          encoding.private_use_invalid};
}

struct converter_closer {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using converter_ptr = std::unique_ptr<UConverter, converter_closer>;

// ICU's own name of the converter that name stands for; name itself when ICU knows none.
std::string_view canonical_converter(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  const char* canonical = ucnv_getAlias(std::string(name).c_str(), 0, &status);
  return U_SUCCESS(status) && canonical ? canonical : name;
}

// The system's default text encoding: the locale's character set, read as the label that
// selects the same converter reads it (GBK as "ANSI").
decoding default_decoding() {
  const std::string name = system_encoding();
  for (const text_encoding& encoding : text_encodings) {
    if (canonical_converter(encoding.converter) == canonical_converter(name)) {
      return decoding_of(encoding);
    }
  }
  return {name, name};
}

decoding resolve_label(const std::optional<std::string>& label, std::string_view name) {
  if (!label) return default_decoding();
  for (const text_encoding& encoding : text_encodings) {
    if (encoding.label == *label) return decoding_of(encoding);
  }
  throw read_error(fmt::format(
      "encoding error: cannot read '{}': '{}' names no encoding this program knows", name, *label));
}

std::string hex_bytes(std::string_view bytes) {
  std::string out;
  for (unsigned char byte : bytes) {
    fmt::format_to(std::back_inserter(out), "{}0x{:02X}", out.empty() ? "" : " ", byte);
  }
  return out;
}

[[noreturn]] void throw_invalid(std::string_view name, const decoding& how, std::string_view bad,
                                std::size_t offset) {
  throw read_error(fmt::format("decode error: '{}' is not valid {}: {} {} at byte offset {}", name,
                               how.shown, bad.size() == 1 ? "byte" : "bytes", hex_bytes(bad),
                               offset));
}

// Appends text to out with CR LF and lone CR turned into LF; pending_cr carries a CR
// that ended the previous piece, whose LF (if it comes) is dropped.
void append_with_line_feeds(std::string& out, std::string_view text, bool& pending_cr) {
  if (pending_cr && !text.empty()) {
    pending_cr = false;
    if (text.front() == '\n') text.remove_prefix(1);
  }
  for (std::size_t cr; (cr = text.find('\r')) != std::string_view::npos;) {
    out.append(text.substr(0, cr));
    out += '\n';
    text.remove_prefix(cr + 1);
    if (text.empty()) {
      pending_cr = true;
      return;
    }
    if (text.front() == '\n') text.remove_prefix(1);
  }
  out.append(text);
}

bool is_private_use(UChar unit) { return unit >= 0xE000 && unit <= 0xF8FF; }

// Fails on the character that the unit-th unit decoded from chunk (at offset in the whole
// input, starting at a character) came from. Decodes chunk again to learn where each
// unit's character starts, which the first pass does not track, for speed.
[[noreturn]] void throw_invalid_unit(std::string_view name, const decoding& how,
                                     std::string_view chunk, std::size_t offset,
                                     std::int32_t unit) {
  UErrorCode status = U_ZERO_ERROR;
  converter_ptr converter(ucnv_open(how.converter.c_str(), &status));
  std::vector<UChar> units(chunk.size() + 1);
  std::vector<std::int32_t> starts(units.size());
  UChar* target = units.data();
  const char* source = chunk.data();
  ucnv_toUnicode(converter.get(), &target, target + units.size(), &source,
                 chunk.data() + chunk.size(), starts.data(), true, &status);
  const auto made = static_cast<std::int32_t>(target - units.data());
  const std::size_t begin = starts[unit];
  const std::size_t end = unit + 1 < made ? starts[unit + 1] : chunk.size();
  throw_invalid(name, how, chunk.substr(begin, end - begin), offset + begin);
}

// The length of bytes without a character that it starts in its last three bytes but does
// not finish, which the bytes that follow may finish.
std::size_t finished_length(std::string_view bytes) {
  const std::size_t end = bytes.size();
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, end); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[end - back]);
    if (byte < 0x80) return end;
    if (byte >= 0xC0) {
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      return length > back ? end - back : end;
    }
  }
  return end;
}

}  // namespace

struct text_decoder::state {
  decoding how;
  std::string name;
  // The offset in the whole input of the next byte to decode.
  std::size_t offset = 0;
  // A CR that ended the text so far, whose LF (if it comes next) is dropped.
  bool pending_cr = false;
  // Bytes held back from the input so far, decoded with the bytes that follow: UTF-8: the
  // start of an unfinished character; UTF-16: a byte-order mark cut short.
  std::string held;

  // ICU's state: the converter, opened on the first bytes, which tell UTF-16's byte order.
  converter_ptr converter;
  // The bytes of an unfinished character that the converter holds, for messages.
  std::string converter_held;
  // A lead surrogate that ended the previous buffer waits at the start of the next one for
  // its trail, so that the pair is converted as one character.
  std::int32_t carried = 0;
  UChar units[1 << 14];
  std::string utf8;

  void decode_utf8(std::string_view bytes, bool last, std::string& out);
  void decode_with_icu(std::string_view bytes, bool last, std::string& out);
  void open_converter(std::string_view& bytes);
  bool convert(std::string_view bytes, const char*& source, const char* end, bool flush,
               std::string& out, std::optional<std::size_t> held_start);
  // The bytes of an unfinished character that the converter holds.
  std::size_t converter_pending() const;
};

void text_decoder::state::decode_utf8(std::string_view bytes, bool last, std::string& out) {
  const std::size_t end = last ? bytes.size() : finished_length(bytes);
  for (std::size_t i = 0; i < end;) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    if (utf8::next(bytes.substr(0, end), i) < 0) {
      throw_invalid(name, how, bytes.substr(start, i - start), offset + start);
    }
  }
  append_with_line_feeds(out, bytes.substr(0, end), pending_cr);
  offset += end;
  held = bytes.substr(end);
}

// Opens the converter for the input that starts with bytes, dropping a UTF-16 byte-order
// mark, which gives the byte order and is not part of the text.
void text_decoder::state::open_converter(std::string_view& bytes) {
  std::string converter_name = how.converter;
  if (converter_name == "UTF-16") {
    converter_name = "UTF-16LE";
    if (bytes.starts_with("\xFE\xFF")) converter_name = "UTF-16BE";
    if (bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE")) {
      bytes.remove_prefix(2);
      offset += 2;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  converter.reset(ucnv_open(converter_name.c_str(), &status));
  if (U_FAILURE(status)) {
    converter.reset();
    throw read_error(
        fmt::format("encoding error: no converter for {}: {}", how.shown, u_errorName(status)));
  }
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
}

// Converts the bytes from source up to end with one call of the converter, appending their
// text to out; returns whether the converter stopped for want of room. held_start: the
// converter is finishing a character that earlier bytes started there, in the whole input.
bool text_decoder::state::convert(std::string_view bytes, const char*& source, const char* end,
                                  bool flush, std::string& out,
                                  std::optional<std::size_t> held_start) {
  UChar* const first = units + carried;
  UChar* target = first;
  const char* const call_source = source;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_toUnicode(converter.get(), &target, units + std::size(units), &source, end, nullptr, flush,
                 &status);
  if (status != U_ZERO_ERROR && status != U_BUFFER_OVERFLOW_ERROR) {
    char bad[32];
    std::int8_t bad_length = sizeof bad;
    UErrorCode ignored = U_ZERO_ERROR;
    ucnv_getInvalidChars(converter.get(), bad, &bad_length, &ignored);
    const std::size_t consumed = offset + static_cast<std::size_t>(source - bytes.data());
    throw_invalid(name, how, std::string_view(bad, bad_length),
                  held_start ? *held_start : consumed - bad_length);
  }
  utf8.clear();
  std::int32_t count = static_cast<std::int32_t>(target - units);
  carried = status == U_BUFFER_OVERFLOW_ERROR && U16_IS_LEAD(units[count - 1]) ? 1 : 0;
  count -= carried;
  if (how.private_use_invalid) {
    const UChar* const bad = std::find_if(first, units + count, is_private_use);
    if (bad != units + count) {
      std::string chunk = held_start ? converter_held : std::string();
      chunk.append(held_start ? bytes.data() : call_source, source);
      throw_invalid_unit(
          name, how, chunk,
          held_start ? *held_start : offset + static_cast<std::size_t>(call_source - bytes.data()),
          static_cast<std::int32_t>(bad - first));
    }
  }
  for (std::int32_t i = 0; i < count;) {
    UChar32 c;
    U16_NEXT(units, i, count, c);
    char encoded[4];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(encoded, n, c);
    utf8.append(encoded, n);
  }
  append_with_line_feeds(out, utf8, pending_cr);
  if (carried) units[0] = units[count];
  return status == U_BUFFER_OVERFLOW_ERROR;
}

std::size_t text_decoder::state::converter_pending() const {
  UErrorCode status = U_ZERO_ERROR;
  return static_cast<std::size_t>(std::max(0, ucnv_toUCountPending(converter.get(), &status)));
}

// Decodes with an ICU converter that stops at the first invalid sequence.
void text_decoder::state::decode_with_icu(std::string_view bytes, bool last, std::string& out) {
  if (!converter) {
    if (how.converter == "UTF-16" && bytes.size() < 2 && !last) {
      held = bytes;
      return;
    }
    open_converter(bytes);
  }
  const char* source = bytes.data();
  const char* const source_end = bytes.data() + bytes.size();
  // A character that the bytes before started is finished a byte at a time, so that a bad
  // one is placed where it starts.
  if (const std::size_t pending = converter_pending(); pending > 0) {
    const std::size_t held_start = offset - pending;
    while (source < source_end && converter_pending() > 0) {
      convert(bytes, source, source + 1, last && source + 1 == source_end, out, held_start);
    }
  }
  while (convert(bytes, source, source_end, last, out, std::nullopt)) {
  }
  if (!last && how.private_use_invalid) {
    const std::size_t pending = converter_pending();
    std::string kept;
    if (pending > bytes.size()) {
      kept = converter_held.substr(converter_held.size() -
                                   std::min(pending - bytes.size(), converter_held.size()));
    }
    kept.append(bytes.substr(bytes.size() - std::min(pending, bytes.size())));
    converter_held = std::move(kept);
  }
  offset += bytes.size();
}

text_decoder::text_decoder(const std::optional<std::string>& label, std::string name)
    : state_(std::make_unique<state>()) {
  state_->how = resolve_label(label, name);
  state_->name = std::move(name);
}

text_decoder::text_decoder(text_decoder&&) noexcept = default;
text_decoder::~text_decoder() = default;

void text_decoder::decode(std::string_view bytes, bool last, std::string& out) {
  std::string joined;
  if (!state_->held.empty() && state_->how.converter == "UTF-8") {
    // The start of a character held back is finished by the continuation bytes that begin
    // bytes, at most three: those are decoded with it, so that the rest is not copied.
    std::size_t finish = 0;
    while (finish < std::min<std::size_t>(3, bytes.size()) &&
           (static_cast<unsigned char>(bytes[finish]) & 0xC0) == 0x80) {
      ++finish;
    }
    joined = std::move(state_->held) + std::string(bytes.substr(0, finish));
    state_->held.clear();
    bytes.remove_prefix(finish);
    state_->decode_utf8(joined, last && bytes.empty(), out);
    if (bytes.empty()) return;
  }
  if (!state_->held.empty()) {
    joined = std::move(state_->held) + std::string(bytes);
    state_->held.clear();
    bytes = joined;
  }
  if (state_->how.converter == "UTF-8") {
    state_->decode_utf8(bytes, last, out);
  } else {
    state_->decode_with_icu(bytes, last, out);
  }
}

std::size_t text_decoder::most_text_bytes(std::size_t bytes) const {
  return state_->how.converter == "UTF-8" ? bytes : bytes / 2 * 3 + 4;
}

namespace {

// The blocks a whole text file is read in.
constexpr std::size_t read_block_size = 1 << 22;

// Reads the file at path in blocks of block_size bytes, handing each to on_block with
// whether it is the last, until on_block returns false. The first block is first_size
// bytes, and each after it twice the one before, up to block_size. Throws read_error.
void read_blocks(const std::filesystem::path& path, std::size_t block_size,
                 const std::function<bool(std::string_view block, bool last)>& on_block,
                 std::size_t first_size = SIZE_MAX) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw read_error(fmt::format("read error: cannot open '{}': it is a folder", path.string()));
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw read_error(
        fmt::format("read error: cannot open '{}': {}", path.string(), std::strerror(errno)));
  }
  const std::size_t most = std::max<std::size_t>(block_size, 1);
  const auto block = std::make_unique_for_overwrite<char[]>(most);
  for (std::size_t size = std::clamp<std::size_t>(first_size, 1, most);;
       size = std::min(most, 2 * size)) {
    errno = 0;
    file.read(block.get(), static_cast<std::streamsize>(size));
    if (file.bad() || (file.fail() && !file.eof())) {
      throw read_error(fmt::format("read error: cannot read '{}': {}", path.string(),
                                   std::strerror(errno ? errno : EIO)));
    }
    const bool last = file.eof();
    if (!on_block(std::string_view(block.get(), static_cast<std::size_t>(file.gcount())), last) ||
        last) {
      return;
    }
  }
}

// Drops from the start of block what is left of the first skip bytes of a file.
std::string_view skipped(std::string_view block, std::size_t& skip) {
  const std::size_t dropped = std::min(skip, block.size());
  skip -= dropped;
  return block.substr(dropped);
}

// The size of the file at path as it reports it, 0 when it reports none.
std::size_t reported_size(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::size_t>(size);
}

}  // namespace

std::string decode_text(std::string_view bytes, const std::optional<std::string>& label,
                        std::string_view name) {
  text_decoder decoder(label, std::string(name));
  std::string text;
  text.reserve(decoder.most_text_bytes(bytes.size()));
  decoder.decode(bytes, true, text);
  return text;
}

// The file is read in blocks, so that its bytes and its text are not both held whole.
std::string read_text_file(const std::optional<std::filesystem::path>& path,
                           const std::optional<std::string>& label, std::size_t skip) {
  if (!path || path->empty()) throw read_error("read error: no file was chosen");
  text_decoder decoder(label, path->string());
  std::string text;
  text.reserve(decoder.most_text_bytes(reported_size(*path)));
  read_blocks(*path, read_block_size, [&](std::string_view block, bool last) {
    decoder.decode(skipped(block, skip), last, text);
    return true;
  });
  return text;
}

void read_text_file_in_blocks(const std::filesystem::path& path,
                              const std::optional<std::string>& label, std::size_t block_size,
                              const text_block_sink& on_text, std::size_t skip,
                              std::size_t first_block_size) {
  text_decoder decoder(label, path.string());
  // The most text a block adds, with a character that the block before left unfinished.
  const std::size_t room = decoder.most_text_bytes(block_size + 4);
  std::string text;  // decoded, not yet handed on
  // Room for a line that runs on too, so that the text rarely needs more.
  text.reserve(room + room / 16);
  std::string rest;  // the text after the last line feed handed on
  std::size_t bytes_read = 0;
  read_blocks(
      path, block_size,
      [&](std::string_view block, bool last) {
        bytes_read += block.size();
        decoder.decode(skipped(block, skip), last, text);
        const std::size_t end = last ? text.size() : text.rfind('\n') + 1;
        if (end > 0 || last) {
          rest.assign(text, end);
          text.resize(end);
          on_text(text, bytes_read);
          text.assign(rest);
          text.reserve(rest.size() + room);
        }
        return true;
      },
      first_block_size);
}

// A byte-order mark settles the encoding from the first bytes; otherwise the file is UTF-8
// if every block decodes as UTF-8.
detected_encoding detect_file_encoding(const std::filesystem::path& path) {
  std::string start;  // the first bytes, as many as a byte-order mark has
  const auto has_bom = [&] {
    return detect_encoding(start) == "Unicude" || start != without_utf8_bom(start);
  };
  text_decoder utf8("utf-8", path.string());
  std::string text;
  bool valid = true;
  read_blocks(path, read_block_size, [&](std::string_view block, bool last) {
    start.append(block.substr(0, 3 - start.size()));
    if ((start.size() == 3 || last) && has_bom()) return false;
    try {
      text.clear();
      utf8.decode(block, last, text);
    } catch (const read_error&) {
      valid = false;
    }
    return valid;
  });
  if (has_bom()) {
    return {std::string(detect_encoding(start)), start.size() - without_utf8_bom(start).size()};
  }
  return {valid ? "utf-8" : "gb18030", 0};
}

}  // namespace molan
