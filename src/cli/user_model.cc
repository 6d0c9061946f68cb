/*
 * Loads the model molan-cli cuts with, and explains a checksum mismatch by comparing it with the
 * installed model loaded without dictionaries.
 */
#include "cli/user_model.h"

#include <fmt/format.h>

#include <iostream>

namespace molan {

std::shared_ptr<const model> installed_model(const std::vector<std::filesystem::path>& user_dicts) {
  auto m = std::make_shared<const model>(model::load(model::default_path(), user_dicts));
  for (const user_dict_summary& dictionary : m->user_dicts()) {
    // Warnings come before the dictionary's summary line, which holds the entry count and the file
    // name, separated by a tab.
    for (const std::string& warning : dictionary.warnings) std::cerr << warning << '\n';
    std::cerr << fmt::format("user dictionary: {} entries\t{}\n", dictionary.entries,
                             dictionary.file.string());
  }
  return m;
}

std::string why_not_this_model(std::uint64_t counted_with,
                               const std::vector<std::filesystem::path>& user_dicts) {
  // With no --user-dict given, the difference must come from dictionaries used in the count or
  // from another model file.
  if (user_dicts.empty()) {
    return "they were counted with user dictionaries or another model file, and this program "
           "cuts without user dictionaries; give the --user-dict options they were counted with";
  }
  std::string names;
  for (const std::filesystem::path& path : user_dicts) {
    // Names are quoted and joined with ", ": a.txt and b.txt give 'a.txt', 'b.txt'.
    names += fmt::format("{}'{}'", names.empty() ? "" : ", ", path.string());
  }
  // The installed model is loaded again without dictionaries. A matching checksum means the counts
  // were made with none.
  if (counted_with == model::load(model::default_path()).checksum()) {
    return fmt::format(
        "they were counted without user dictionaries, and this program cuts with {}; leave out "
        "--user-dict",
        names);
  }
  return fmt::format(
      "they were counted with user dictionaries other than {} (other files, in another order, "
      "or edited since) or with another model file; give the --user-dict options they were "
      "counted with",
      names);
}

}  // namespace molan
