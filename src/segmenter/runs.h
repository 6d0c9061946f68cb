// Splitting a text into runs of the characters a cut takes through the dictionary, and the
// single characters between them (CR LF one piece): how every cut of this folder begins.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace molan {
namespace runs_detail {

// utf8::next with shortcuts for the common characters: an ASCII byte, and a character of
// three bytes (ideographs, CJK and fullwidth punctuation) whose lead byte is E1..EC or EE..EF,
// which with two continuation bytes is always valid (no overlong form, no surrogate).
inline UChar32 next_char(std::string_view text, std::size_t& i) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::uint8_t lead = bytes[i];
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  if (lead - 0xE1u <= 0xEFu - 0xE1u && lead != 0xED && i + 2 < text.size() &&
      (bytes[i + 1] & 0xC0u) == 0x80 && (bytes[i + 2] & 0xC0u) == 0x80) {
    const UChar32 c = (lead & 0x0Fu) << 12 | (bytes[i + 1] & 0x3Fu) << 6 | (bytes[i + 2] & 0x3Fu);
    i += 3;
    return c;
  }
  return utf8::next(text, i);
}

}  // namespace runs_detail

// Hands each run of characters that in_run accepts to on_run, with starts holding the byte
// offsets of its characters followed by its size and points, unless null, their code points,
// and each other character (CR LF as one) to on_single, in text order.
template <typename InRun, typename OnRun, typename OnSingle>
void split_runs(std::string_view text, std::vector<std::uint32_t>& starts,
                std::vector<char32_t>* points, InRun in_run, OnRun on_run, OnSingle on_single) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const UChar32 c = runs_detail::next_char(text, i);
    if (!in_run(c)) {
      if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
      on_single(text.substr(start, i - start));
      continue;
    }
    starts.assign(1, 0);
    if (points != nullptr) points->assign(1, static_cast<char32_t>(c));
    std::size_t end = i;
    while (end < text.size()) {
      starts.push_back(static_cast<std::uint32_t>(end - start));
      std::size_t next = end;
      const UChar32 d = runs_detail::next_char(text, next);
      if (!in_run(d)) break;
      if (points != nullptr) points->push_back(static_cast<char32_t>(d));
      end = next;
    }
    if (end == text.size()) starts.push_back(static_cast<std::uint32_t>(end - start));
    on_run(text.substr(start, end - start));
    i = end;
  }
}

}  // namespace molan
