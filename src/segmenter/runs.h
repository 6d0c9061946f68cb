// Splitting a text into runs of the characters a cut takes through the dictionary, and the
// single characters between them (CR LF one piece): how every cut of this folder begins.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace molan {

// Hands each run of characters that in_run accepts to on_run, with starts holding the byte
// offsets of its characters followed by its size, and each other character (CR LF as one) to
// on_single, in text order.
template <typename InRun, typename OnRun, typename OnSingle>
void split_runs(std::string_view text, std::vector<std::uint32_t>& starts, InRun in_run,
                OnRun on_run, OnSingle on_single) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const UChar32 c = utf8::next(text, i);
    if (!in_run(c)) {
      if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
      on_single(text.substr(start, i - start));
      continue;
    }
    starts.assign(1, 0);
    std::size_t end = i;
    while (end < text.size()) {
      starts.push_back(static_cast<std::uint32_t>(end - start));
      std::size_t next = end;
      if (!in_run(utf8::next(text, next))) break;
      end = next;
    }
    if (end == text.size()) starts.push_back(static_cast<std::uint32_t>(end - start));
    on_run(text.substr(start, end - start));
    i = end;
  }
}

}  // namespace molan
