/*
 * Maps a part-of-speech tag to the filter group it falls under by an exact, case-sensitive search
 * of a constant table, putting any tag the table lacks in tag_group::other. It also gives a tag's
 * Chinese name by asking the tag legend. table_rows calls group_of_tag once per row when it is
 * built, and tag_name_of when sorting by tag name, so neither runs during filtering.
 */
#include "workbench/tag_groups.h"

#include <algorithm>

#include "analysis/tag_names.h"

namespace molan::workbench {
namespace {

// One entry of the table below: a tag and the group it belongs to.
struct tag_in_group {
  std::string_view tag;
  tag_group group;
};

// Every tag of the legend. Tags without a documented meaning go with the family their
// letters and dictionary words point to (nrfg and nrt are names, df is 不要, vq is 去过);
// en, in, jn, ln and qe only name states of the tagging model.
constexpr tag_in_group groups[] = {
    {"n", tag_group::nouns},           {"ng", tag_group::nouns},
    {"nr", tag_group::nouns},          {"nrfg", tag_group::nouns},
    {"nrt", tag_group::nouns},         {"ns", tag_group::nouns},
    {"nt", tag_group::nouns},          {"nz", tag_group::nouns},
    {"s", tag_group::nouns},           {"t", tag_group::nouns},
    {"tg", tag_group::nouns},          {"f", tag_group::nouns},
    {"j", tag_group::nouns},           {"jn", tag_group::nouns},
    {"v", tag_group::verbs},           {"vd", tag_group::verbs},
    {"vg", tag_group::verbs},          {"vi", tag_group::verbs},
    {"vn", tag_group::verbs},          {"vq", tag_group::verbs},
    {"a", tag_group::adjectives},      {"ad", tag_group::adjectives},
    {"ag", tag_group::adjectives},     {"an", tag_group::adjectives},
    {"b", tag_group::adjectives},      {"bg", tag_group::adjectives},
    {"z", tag_group::adjectives},      {"zg", tag_group::adjectives},
    {"d", tag_group::adverbs},         {"df", tag_group::adverbs},
    {"dg", tag_group::adverbs},        {"r", tag_group::pronouns},
    {"rg", tag_group::pronouns},       {"rr", tag_group::pronouns},
    {"rz", tag_group::pronouns},       {"m", tag_group::numerals},
    {"mg", tag_group::numerals},       {"mq", tag_group::numerals},
    {"q", tag_group::numerals},        {"qe", tag_group::numerals},
    {"qg", tag_group::numerals},       {"p", tag_group::function_words},
    {"c", tag_group::function_words},  {"u", tag_group::function_words},
    {"ud", tag_group::function_words}, {"ug", tag_group::function_words},
    {"uj", tag_group::function_words}, {"ul", tag_group::function_words},
    {"uv", tag_group::function_words}, {"uz", tag_group::function_words},
    {"y", tag_group::function_words},  {"yg", tag_group::function_words},
    {"e", tag_group::function_words},  {"o", tag_group::function_words},
    {"i", tag_group::idioms},          {"in", tag_group::idioms},
    {"l", tag_group::idioms},          {"ln", tag_group::idioms},
    {"w", tag_group::punctuation},     {"x", tag_group::punctuation},
    {"g", tag_group::other},           {"h", tag_group::other},
    {"k", tag_group::other},           {"eng", tag_group::other},
    {"en", tag_group::other},
};

}  // namespace

// A linear search over the table, in which the first entry whose tag equals tag wins. Matching is
// exact: "en" and "eng" are separate entries, "vn" gives verbs, and "N" gives other.
tag_group group_of_tag(std::string_view tag) {
  const auto it = std::find_if(std::begin(groups), std::end(groups),
                               [&](const tag_in_group& entry) { return entry.tag == tag; });
  return it == std::end(groups) ? tag_group::other : it->group;
}

std::string_view tag_name_of(std::string_view tag) {
  // A missing name from tag_chinese_name becomes an empty view, so callers handle no optional and
  // such tags sort together.
  return tag_chinese_name(tag).value_or(std::string_view());
}

}  // namespace molan::workbench
