/*
 * Computes the checksum with the header's checksum field set to zero, so the stored value never
 * feeds into itself.
 */
#include "segmenter/model_format.h"

#include <xxhash.h>

namespace molan::model_format {

std::uint64_t checksum_of(header h, std::string_view payload) {
  h.checksum = 0;
  return XXH3_64bits_withSeed(payload.data(), payload.size(), XXH3_64bits(&h, sizeof h));
}

}  // namespace molan::model_format
