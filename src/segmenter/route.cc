#include "segmenter/route.h"

#include <algorithm>
#include <cmath>

#include "segmenter/char_class.h"
#include "text/utf8.h"

namespace molan {
namespace {

// The code point of the three-byte UTF-8 sequence at c, if it is an ideograph of the
// model's range; 0 otherwise.
char32_t han_at(const std::uint8_t* c, std::uint32_t length) {
  if (length != 3) return 0;
  const char32_t code = (c[0] & 0x0Fu) << 12 | (c[1] & 0x3Fu) << 6 | (c[2] & 0x3Fu);
  return char_class::is_han(code) ? code : 0;
}

}  // namespace

std::span<const route_step> route_finder::find(std::string_view block,
                                               std::span<const std::uint32_t> starts) {
  const std::size_t n = starts.size() - 1;
  if (score_.size() < n + 1) {
    score_.resize(n + 1);
    steps_.resize(n + 1);
    hans_.resize(n + 1);
    codes_.resize(n + 1);
  }
  // With user words, the trie is the model's with theirs added, the tables of log frequencies
  // are those of its words, and log_total is that of the total with theirs.
  const user_words* user = model_.user_words();
  const double_array& trie = model_.search_trie();
  const double log_total = model_.log_total();
  const double* route_log_frequencies =
      (user ? user->route_log_frequencies() : model_.route_log_frequencies()).data();
  const double* class_log_frequencies =
      (user ? user->class_log_frequencies() : model_.class_log_frequencies()).data();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
  const trie_alphabet& alphabet = model_.alphabet();
  constexpr std::uint32_t no_node = double_array::no_node;
  const auto code_point_at = [&](std::size_t i) {
    std::size_t at = starts[i];
    return static_cast<char32_t>(std::max(utf8::next(block, at), 0));
  };
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t length = starts[i + 1] - starts[i];
    hans_[i] = han_at(bytes + starts[i], length);
    if (hans_[i] != 0) {
      codes_[i] = alphabet.code(hans_[i]);
    } else if (length == 1) {
      codes_[i] = alphabet.code(bytes[starts[i]]);
    } else {
      codes_[i] = alphabet.code(code_point_at(i));
    }
  }
  // The node that the character i leads to from node, which must be a node whose children's
  // slots start at children: one step for a frequent character, two for the others.
  const auto walk_char_from = [&](std::uint32_t node, std::uint32_t children, std::size_t i) {
    const std::uint32_t code = codes_[i];
    if (code == trie_alphabet::escaped) [[unlikely]] {
      return alphabet.step(trie, node, code_point_at(i));
    }
    const std::uint32_t child = children + (code & 0xFFFFu) + 1;
    node = trie.check(child) == node ? child : no_node;
    if (code >> 16 != trie_alphabet::no_unit && node != no_node) node = trie.next(node, code >> 16);
    return node;
  };
  const auto walk_char = [&](std::uint32_t node, std::size_t i) {
    return walk_char_from(node, trie.children_base(node), i);
  };
  score_[n] = 0;
  // From the last character backwards, so that the score of every place a word can end
  // is known when the words that start at idx are tried.
  for (std::size_t idx = n; idx-- > 0;) {
    bool found = false;
    double best = 0;
    route_step step{};
    // Later candidates are longer: on equal scores the longer word wins.
    const auto offer = [&](std::uint32_t id, double log_frequency, std::size_t end) {
      const double score = (log_frequency - log_total) + score_[end];
      if (!found || score >= best) {
        found = true;
        best = score;
        step = {static_cast<std::uint32_t>(end), id};
      }
    };
    // A word of a frequency class reads its log frequency from the small table of the
    // classes; the others from the tables by word id. Returns the node to walk on from: node,
    // or no_node at a leaf, where no longer word starts.
    const auto try_word = [&](std::uint32_t node, std::size_t end) {
      const std::uint32_t entry = trie.word_entry_at(node);
      if (entry == double_array::no_word) return node;
      const std::uint32_t id = trie.id_of(entry);
      const std::uint32_t frequency_class = trie.class_of(entry);
      const double log_frequency =
          frequency_class != 0 ? class_log_frequencies[frequency_class] : route_log_frequencies[id];
      if (log_frequency != -HUGE_VAL) offer(id, log_frequency, end);
      return trie.is_leaf(node) ? no_node : node;
    };
    // The first character, from the model's tables when it is an ideograph.
    std::uint32_t node = double_array::root;
    std::size_t end = idx + 1;
    if (const char32_t han = hans_[idx]) {
      const han_entry& entry = index_.han(han);
      node = no_node;
      if (entry.route_word != double_array::no_word) {
        found = true;
        best = entry.score + score_[end];
        step = {static_cast<std::uint32_t>(end), entry.route_word};
      }
      // The second character, from where the entry says the node's children are.
      if (entry.node != no_node && end < n) {
        node = walk_char_from(entry.node, entry.children, end);
        ++end;
        if (node != no_node) node = try_word(node, end);
      }
    } else {
      node = walk_char(node, idx);
      if (node != no_node) node = try_word(node, end);
    }
    // Each longer word: node is the trie's state after the characters idx .. end - 1.
    while (node != no_node && end < n) {
      node = walk_char(node, end);
      ++end;
      if (node != no_node) node = try_word(node, end);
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
