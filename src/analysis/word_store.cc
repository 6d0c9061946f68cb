/*
 * Copies each distinct word once into large char blocks and returns views of those copies. The set
 * of views finds a word that is already kept, so equal words share one copy.
 */
#include "analysis/word_store.h"

#include <algorithm>
#include <cstring>

namespace molan {

std::string_view word_store::keep(std::string_view word) {
  if (const auto found = words_.find(word); found != words_.end()) return *found;
  // A word longer than the rest of the current block opens a new block of 64 KiB, or of the word's
  // own size if that is larger. The rest of the old block is left unused.
  if (word.size() > free_size_) {
    constexpr std::size_t block_size = 1 << 16;
    const std::size_t size = std::max(block_size, word.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    free_ = blocks_.back().get();
    free_size_ = size;
  }
  // An empty word copies nothing and takes no room.
  if (!word.empty()) std::memcpy(free_, word.data(), word.size());
  const std::string_view copy(free_, word.size());
  free_ += word.size();
  free_size_ -= word.size();
  words_.insert(copy);
  return copy;
}

}  // namespace molan
