// The model molan-cli cuts with: the installed one with the user's dictionaries.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "segmenter/model.h"

namespace molan {

// Loads the installed model with the user dictionaries at user_dicts, in order; each
// dictionary's warnings and its number of entries go to standard error. Throws model_error,
// user_dict_error.
std::shared_ptr<const model> installed_model(const std::vector<std::filesystem::path>& user_dicts);

}  // namespace molan
