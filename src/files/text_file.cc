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

std::string decode_utf8(std::string_view bytes, const decoding& how, std::string_view name) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    if (utf8::next(bytes, i) < 0) throw_invalid(name, how, bytes.substr(start, i - start), start);
  }
  std::string out;
  out.reserve(bytes.size());
  bool pending_cr = false;
  append_with_line_feeds(out, bytes, pending_cr);
  return out;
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

// Decodes bytes with an ICU converter that stops at the first invalid sequence.
std::string decode_with_icu(std::string_view bytes, const decoding& how, std::string_view name) {
  std::string_view rest = bytes;
  std::string converter_name = how.converter;
  if (converter_name == "UTF-16") {
    // The byte order comes from a byte-order mark, which is not part of the text.
    converter_name = "UTF-16LE";
    if (rest.starts_with("\xFE\xFF")) converter_name = "UTF-16BE";
    if (rest.starts_with("\xFE\xFF") || rest.starts_with("\xFF\xFE")) rest.remove_prefix(2);
  }
  UErrorCode status = U_ZERO_ERROR;
  converter_ptr converter(ucnv_open(converter_name.c_str(), &status));
  if (U_FAILURE(status)) {
    throw read_error(
        fmt::format("encoding error: no converter for {}: {}", how.shown, u_errorName(status)));
  }
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);

  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  bool pending_cr = false;
  UChar units[1 << 14];
  std::string utf8;
  const char* source = rest.data();
  const char* const source_end = rest.data() + rest.size();
  const std::size_t skipped = bytes.size() - rest.size();
  // A lead surrogate that ended the previous buffer waits at the start of the next one for
  // its trail, so that the pair is converted as one character.
  std::int32_t carried = 0;
  for (;;) {
    UChar* const first = units + carried;
    UChar* target = first;
    const char* const call_source = source;
    status = U_ZERO_ERROR;
    ucnv_toUnicode(converter.get(), &target, units + std::size(units), &source, source_end, nullptr,
                   true, &status);
    if (status != U_ZERO_ERROR && status != U_BUFFER_OVERFLOW_ERROR) {
      char bad[32];
      std::int8_t bad_length = sizeof bad;
      UErrorCode ignored = U_ZERO_ERROR;
      ucnv_getInvalidChars(converter.get(), bad, &bad_length, &ignored);
      const std::size_t consumed = skipped + static_cast<std::size_t>(source - rest.data());
      throw_invalid(name, how, std::string_view(bad, bad_length), consumed - bad_length);
    }
    utf8.clear();
    std::int32_t count = static_cast<std::int32_t>(target - units);
    carried = status == U_BUFFER_OVERFLOW_ERROR && U16_IS_LEAD(units[count - 1]) ? 1 : 0;
    count -= carried;
    if (how.private_use_invalid) {
      const UChar* const bad = std::find_if(first, units + count, is_private_use);
      if (bad != units + count) {
        throw_invalid_unit(name, how, std::string_view(call_source, source - call_source),
                           skipped + static_cast<std::size_t>(call_source - rest.data()),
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
    if (status == U_ZERO_ERROR) return out;
    if (carried) units[0] = units[count];
  }
}

}  // namespace

// The size a file reports is only a hint, since pipes, devices and procfs files report none
// or zero.
std::string read_file_bytes(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw read_error(fmt::format("read error: cannot open '{}': it is a folder", path.string()));
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw read_error(
        fmt::format("read error: cannot open '{}': {}", path.string(), std::strerror(errno)));
  }
  const std::uintmax_t size_hint = std::filesystem::file_size(path, error);
  // One byte more than the hint, so that a file of the size it reports ends in one read.
  std::string bytes(error || size_hint == 0 ? std::size_t{1} << 16 : size_hint + 1, '\0');
  std::size_t length = 0;
  for (;;) {
    errno = 0;
    file.read(bytes.data() + length, static_cast<std::streamsize>(bytes.size() - length));
    length += static_cast<std::size_t>(file.gcount());
    if (file.bad() || (file.fail() && !file.eof())) {
      throw read_error(fmt::format("read error: cannot read '{}': {}", path.string(),
                                   std::strerror(errno ? errno : EIO)));
    }
    if (file.eof()) break;
    bytes.resize(bytes.size() * 2);
  }
  bytes.resize(length);
  return bytes;
}

std::string decode_text(std::string_view bytes, const std::optional<std::string>& label,
                        std::string_view name) {
  const decoding how = resolve_label(label, name);
  if (how.converter == "UTF-8") return decode_utf8(bytes, how, name);
  return decode_with_icu(bytes, how, name);
}

std::string read_text_file(const std::optional<std::filesystem::path>& path,
                           const std::optional<std::string>& label) {
  if (!path || path->empty()) throw read_error("read error: no file was chosen");
  resolve_label(label, path->string());
  return decode_text(read_file_bytes(*path), label, path->string());
}

}  // namespace molan
