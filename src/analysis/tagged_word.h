// One item of the segmenter's output: a word and its part-of-speech tag (cixing).
// Both are views: the word into the text it was cut from, the tag into the tag table
// of the model; whoever holds tagged words keeps those alive.
#pragma once

#include <string_view>

#include "absl/hash/hash.h"

namespace molan {

struct tagged_word {
  std::string_view word;
  std::string_view cixing;

  friend bool operator==(const tagged_word&, const tagged_word&) = default;

  template <typename H>
  friend H AbslHashValue(H state, const tagged_word& w) {
    return H::combine(std::move(state), w.word, w.cixing);
  }
};

}  // namespace molan
