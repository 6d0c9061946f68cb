// The groups of part-of-speech tags offered as filters: every tag belongs to exactly one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace molan::workbench {

enum class tag_group : std::uint8_t {
  nouns,
  verbs,
  adjectives,
  adverbs,
  pronouns,
  numerals,
  function_words,
  idioms,
  punctuation,
  other,
};

inline constexpr std::size_t tag_group_count = 10;

// The groups' names as the filter bar shows them, in the order of tag_group.
inline constexpr std::array<std::string_view, tag_group_count> tag_group_names = {
    "名词类",     "动词类", "形容词类",     "副词",       "代词",
    "数词与量词", "虚词",   "成语与习用语", "标点与空白", "其他"};

// The group of tag; a tag the legend does not know is in tag_group::other.
tag_group group_of_tag(std::string_view tag);

// The Chinese name of tag from the tag legend; empty for a tag the legend does not know.
std::string_view tag_name_of(std::string_view tag);

}  // namespace molan::workbench
