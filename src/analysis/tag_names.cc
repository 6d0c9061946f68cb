/*
 * Keeps a fixed table of 65 segmenter tags with their Chinese names and answers lookups in it.
 * tag_legend hands out the whole table in its fixed order, and tag_chinese_name searches it for
 * one tag. Tags whose meaning is undocumented carry undocumented_tag as their name, so they are
 * still found.
 */
#include "analysis/tag_names.h"

#include <algorithm>
#include <array>

namespace molan {
namespace {

// The ICTCLAS / People's Daily tag set, with names from public tag tables.
constexpr std::array<tag_entry, 65> legend = {{
    {"a", "形容词"},
    {"ad", "副形词"},
    {"ag", "形容词性语素"},
    {"an", "名形词"},
    {"b", "区别词"},
    {"bg", "区别语素"},
    {"c", "连词"},
    {"d", "副词"},
    {"df", undocumented_tag},
    {"dg", "副语素"},
    {"e", "叹词"},
    {"en", undocumented_tag},
    {"eng", "英文"},
    {"f", "方位词"},
    {"g", "语素"},
    {"h", "前接成分"},
    {"i", "成语"},
    {"in", undocumented_tag},
    {"j", "简称略语"},
    {"jn", undocumented_tag},
    {"k", "后接成分"},
    {"l", "习用语"},
    {"ln", undocumented_tag},
    {"m", "数词"},
    {"mg", "数语素"},
    {"mq", "数量词"},
    {"n", "名词"},
    {"ng", "名词性语素"},
    {"nr", "人名"},
    {"nrfg", undocumented_tag},
    {"nrt", undocumented_tag},
    {"ns", "地名"},
    {"nt", "机构团体名"},
    {"nz", "其他专名"},
    {"o", "拟声词"},
    {"p", "介词"},
    {"q", "量词"},
    {"qe", undocumented_tag},
    {"qg", "量词语素"},
    {"r", "代词"},
    {"rg", "代词性语素"},
    {"rr", "人称代词"},
    {"rz", "指示代词"},
    {"s", "处所词"},
    {"t", "时间词"},
    {"tg", "时间词性语素"},
    {"u", "助词"},
    {"ud", "结构助词“得”"},
    {"ug", "时态助词“过”"},
    {"uj", "结构助词“的”"},
    {"ul", "时态助词“了”"},
    {"uv", "结构助词“地”"},
    {"uz", "时态助词“着”"},
    {"v", "动词"},
    {"vd", "副动词"},
    {"vg", "动词性语素"},
    {"vi", "不及物动词"},
    {"vn", "名动词"},
    {"vq", undocumented_tag},
    {"w", "标点符号"},
    {"x", "非语素字、标点及其他字符"},
    {"y", "语气词"},
    {"yg", "语气语素"},
    {"z", "状态词"},
    {"zg", "状态词"},
}};

}  // namespace

// The span views a constexpr array with static storage, so it stays valid for the whole run.
std::span<const tag_entry> tag_legend() { return legend; }

std::optional<std::string_view> tag_chinese_name(std::string_view tag) {
  // A linear search over the 65 entries with exact, byte-wise comparison; the first matching entry
  // wins.
  const auto it = std::find_if(legend.begin(), legend.end(),
                               [&](const tag_entry& entry) { return entry.tag == tag; });
  // A tag missing from the table gives no value; undocumented_tag is returned only for tags the
  // table lists.
  if (it == legend.end()) return std::nullopt;
  // The view refers to a literal held by the static table, so it outlives the call.
  return it->name;
}

}  // namespace molan
