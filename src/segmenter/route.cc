#include "segmenter/route.h"

namespace molan {

std::span<const route_step> route_finder::find(std::string_view block,
                                               std::span<const std::uint32_t> starts) {
  const std::size_t n = starts.size() - 1;
  if (score_.size() < n + 1) {
    score_.resize(n + 1);
    steps_.resize(n + 1);
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
  const double_array& trie = model_.trie();
  score_[n] = 0;
  // From the last character backwards, so that the score of every place a word can end
  // is known when the words that start at idx are tried.
  for (std::size_t idx = n; idx-- > 0;) {
    bool found = false;
    double best = 0;
    route_step step{};
    std::uint32_t node = double_array::root;
    for (std::size_t j = idx; j < n && node != double_array::no_node; ++j) {
      for (std::uint32_t b = starts[j]; b < starts[j + 1]; ++b) {
        node = trie.next(node, bytes[b]);
        if (node == double_array::no_node) break;
      }
      if (node == double_array::no_node) break;
      const std::uint32_t id = trie.word_at(node);
      if (id == double_array::no_word || !model_.word(id).in_route) continue;
      const double score = model_.word(id).log_frequency + score_[j + 1];
      // Later candidates are longer: on equal scores the longer word wins.
      if (!found || score >= best) {
        found = true;
        best = score;
        step = {static_cast<std::uint32_t>(j + 1), id};
      }
    }
    if (!found) {
      best = model_.unknown_log_frequency() + score_[idx + 1];
      step = {static_cast<std::uint32_t>(idx + 1), double_array::no_word};
    }
    score_[idx] = best;
    steps_[idx] = step;
  }
  return {steps_.data(), n};
}

}  // namespace molan
