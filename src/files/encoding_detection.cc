/*
 * Guesses a text's encoding from its byte-order mark or a full UTF-8 validity scan, and strips a
 * leading UTF-8 mark.
 */
#include "files/encoding_detection.h"

#include "text/utf8.h"

namespace molan {
namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // ASCII bytes are stepped over directly; utf8::next advances i past a multi-byte sequence and
    // returns a negative value when the sequence is malformed.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
    } else if (utf8::next(bytes, i) < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string_view detect_encoding(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return "Unicude";
  if (bytes.starts_with(utf8_bom) || is_valid_utf8(bytes)) return "utf-8";
  return "gb18030";
}

std::string_view without_utf8_bom(std::string_view bytes) {
  if (bytes.starts_with(utf8_bom)) bytes.remove_prefix(utf8_bom.size());
  return bytes;
}

}  // namespace molan
