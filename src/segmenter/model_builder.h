// Building the model file from the segmenter's source data: the dictionary (lines of
// "word frequency tag") and the HMM tables as export_hmm.py writes them.
#pragma once

#include <string>
#include <string_view>

namespace molan {

// The bytes of a model file. Throws model_error naming the line of malformed input.
std::string build_model(std::string_view dictionary, std::string_view hmm_tables);

}  // namespace molan
