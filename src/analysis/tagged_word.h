// One item of the segmenter's output: a word and its part-of-speech tag (cixing).
// Both are views: the word into the text it was cut from, the tag into the tag table
// of the model; whoever holds tagged words keeps those alive.
#pragma once

#include <string_view>

#include "absl/hash/hash.h"
#include "absl/strings/string_view.h"

namespace molan {

struct tagged_word {
  std::string_view word;
  std::string_view cixing;

  friend bool operator==(const tagged_word&, const tagged_word&) = default;

  // Hashed as absl::string_view, which abseil hashes faster than std::string_view.
  template <typename H>
  friend H AbslHashValue(H state, const tagged_word& w) {
    return H::combine(std::move(state), absl::string_view(w.word.data(), w.word.size()),
                      absl::string_view(w.cixing.data(), w.cixing.size()));
  }
};

}  // namespace molan
