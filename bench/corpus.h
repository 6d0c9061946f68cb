// The benchmark corpora that bench/make_corpora writes, found through MOLAN_CORPORA
// (a folder) or else the folder the build was configured with.
#pragma once

#include <string>
#include <string_view>

namespace molan::bench {

// The UTF-8 text of the corpus name ("prose", "field", "poems" or "poems-once"); exits with a
// message if missing.
const std::string& corpus(std::string_view name);

}  // namespace molan::bench
