// How the dictionary's trie spells a text: character by character, in units below
// trie_alphabet::unit_count. The characters of the dictionary, most frequent first, take one
// unit each as long as units last and two units after that; any other character (user words
// may bring new ones) takes an escape unit and three units of its code point. A character
// of a word is then one or two steps in the trie, where its UTF-8 bytes were three.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "segmenter/model_format.h"
#include "text/utf8.h"

namespace molan {

// A text as the trie spells it; ordered as the trie's labels are.
using trie_key = std::u16string;

class trie_alphabet {
 public:
  static constexpr std::uint32_t unit_count = model_format::trie_units;
  // The first unit of a character that the alphabet lacks.
  static constexpr std::uint32_t escape = unit_count - 1;
  // The most characters an alphabet holds.
  static constexpr std::size_t max_size = 1 + std::size_t{escape - 1} * unit_count;
  // In a code: no second unit; the code of a character that the alphabet lacks.
  static constexpr std::uint32_t no_unit = 0xFFFF;
  static constexpr std::uint32_t escaped = UINT32_MAX;

  trie_alphabet() = default;
  // The alphabet of characters (code points, most frequent first), or none when they are not
  // distinct code points of Unicode or too many.
  static std::optional<trie_alphabet> make(std::span<const std::uint32_t> characters);

  // A character's units, packed: the first in the low 16 bits, the second or no_unit in
  // the high ones; escaped for a character that the alphabet lacks.
  std::uint32_t code(char32_t c) const { return c < low_limit ? low_[c] : high_code(c); }

  // Calls f(unit) for each unit of c, stopping when f returns false; returns whether it went
  // through.
  template <class F>
  bool for_each_unit(char32_t c, F&& f) const {
    const std::uint32_t packed = code(c);
    if (packed == escaped) {
      return f(escape) && f(c >> 14) && f((c >> 7) & 0x7Fu) && f(c & 0x7Fu);
    }
    return f(packed & 0xFFFFu) && (packed >> 16 == no_unit || f(packed >> 16));
  }
  // The same for every character of a UTF-8 text; false for text that is not valid UTF-8.
  template <class F>
  bool for_each_unit(std::string_view text, F&& f) const {
    for (std::size_t i = 0; i < text.size();) {
      const UChar32 c = utf8::next(text, i);
      if (c < 0 || !for_each_unit(static_cast<char32_t>(c), f)) return false;
    }
    return true;
  }

  // The key of a UTF-8 text, or none for text that is not valid UTF-8.
  std::optional<trie_key> key_of(std::string_view text) const;

  // The node of trie that c leads to from node, or no_node; node must not be a leaf that holds
  // its word's entry (see double_array::next).
  template <class Trie>
  std::uint32_t step(const Trie& trie, std::uint32_t node, char32_t c) const {
    for_each_unit(c, [&](std::uint32_t unit) {
      node = trie.next(node, unit);
      return node != Trie::no_node;
    });
    return node;
  }
  // The id of the word text in trie, or Trie::no_word.
  template <class Trie>
  std::uint32_t find(const Trie& trie, std::string_view text) const {
    std::uint32_t node = Trie::root;
    const bool walked = for_each_unit(text, [&](std::uint32_t unit) {
      node = trie.is_leaf(node) ? Trie::no_node : trie.next(node, unit);
      return node != Trie::no_node;
    });
    return walked ? trie.word_at(node) : Trie::no_word;
  }

 private:
  // Characters below this have their codes in a table: ASCII and the ideographs among them.
  static constexpr char32_t low_limit = 0xA000;

  std::uint32_t high_code(char32_t c) const;

  std::vector<std::uint32_t> low_;
  std::vector<std::pair<char32_t, std::uint32_t>> high_;  // sorted by character
};

}  // namespace molan
