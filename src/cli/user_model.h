// The model molan-cli cuts with: the installed one with the user's dictionaries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "segmenter/model.h"

namespace molan {

// Loads the installed model with the user dictionaries at user_dicts, in order; each
// dictionary's warnings and its number of entries go to standard error. Throws model_error,
// user_dict_error.
std::shared_ptr<const model> installed_model(const std::vector<std::filesystem::path>& user_dicts);

// Why counts made with the model whose checksum is counted_with are not counts of the model
// that installed_model gives for user_dicts, told by the user dictionaries: a clause for an
// error message, such as "they were counted without user dictionaries, and this program cuts
// with 'terms.txt'; leave out --user-dict". Throws model_error.
std::string why_not_this_model(std::uint64_t counted_with,
                               const std::vector<std::filesystem::path>& user_dicts);

}  // namespace molan
