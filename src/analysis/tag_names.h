// The Chinese names of the segmenter's part-of-speech tags: one table, shown by molan-cli
// --tag-names and listed in the help document's legend.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace molan {

// One tag and its Chinese name.
struct tag_entry {
  std::string_view tag;
  std::string_view name;
};

// The name given to tags whose meaning no public source documents.
inline constexpr std::string_view undocumented_tag = "未见公开释义";

// Every tag the segmenter can give, in the order of the legend.
std::span<const tag_entry> tag_legend();

// The Chinese name of tag, or no value for a tag the table does not know.
std::optional<std::string_view> tag_chinese_name(std::string_view tag);

}  // namespace molan
