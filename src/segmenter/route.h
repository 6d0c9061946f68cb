// The most probable way to cut a run of word characters into dictionary words: every
// candidate word of the dictionary (the user's words taking precedence) scores
// log(frequency) - log(total), a character that starts no word scores as a word of
// frequency 1, and the route with the highest sum wins; of equal sums, the one whose first
// word is longer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "segmenter/model.h"
#include "segmenter/search_index.h"

namespace molan {

// One step of the route: the word that starts at a character.
struct route_step {
  std::uint32_t end;      // the index of the character after the word
  std::uint32_t word_id;  // of model::find_word; no_word for a character that is no word
};

// Finds routes, reusing its scratch space; one per thread.
class route_finder {
 public:
  explicit route_finder(const model& m) : model_(m), index_(m.index()) {}

  // The best route through block, whose characters start at the byte offsets starts
  // (followed by block.size()): the step at each character index. Valid until the next call.
  std::span<const route_step> find(std::string_view block, std::span<const std::uint32_t> starts);

 private:
  const model& model_;
  const search_index& index_;
  std::vector<char32_t> hans_;        // by character index: the ideograph, or 0
  std::vector<std::uint32_t> codes_;  // by character index: trie_alphabet::code
  std::vector<double> score_;
  std::vector<route_step> steps_;
};

}  // namespace molan
