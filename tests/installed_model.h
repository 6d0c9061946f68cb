// The segmenter's model installed beside the test programs, loaded once for all tests.
#pragma once

#include "segmenter/model.h"

namespace molan::testing {

inline const model& installed_model() {
  static const model m = model::load(model::default_path());
  return m;
}

}  // namespace molan::testing
