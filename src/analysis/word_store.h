// Lasting copies of words, each kept once: for counts that outlive the text their words were
// cut from. Moving a store keeps the views it gave valid.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_set.h"

namespace molan {

class word_store {
 public:
  // A view of the store's copy of word; equal words get the same view.
  std::string_view keep(std::string_view word);

 private:
  // The words are copied into blocks that never move, one after another.
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t free_size_ = 0;
  absl::flat_hash_set<std::string_view> words_;
};

}  // namespace molan
