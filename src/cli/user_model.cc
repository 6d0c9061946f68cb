#include "cli/user_model.h"

#include <fmt/format.h>

#include <iostream>

namespace molan {

std::shared_ptr<const model> installed_model(const std::vector<std::filesystem::path>& user_dicts) {
  auto m = std::make_shared<const model>(model::load(model::default_path(), user_dicts));
  for (const user_dict_summary& dictionary : m->user_dicts()) {
    for (const std::string& warning : dictionary.warnings) std::cerr << warning << '\n';
    std::cerr << fmt::format("user dictionary: {} entries\t{}\n", dictionary.entries,
                             dictionary.file.string());
  }
  return m;
}

}  // namespace molan
