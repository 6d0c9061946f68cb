// The second half of the run: the ranked table on the console, and saving it as a
// workbook when the user wants it.
#pragma once

#include <ostream>

#include "analysis/word_counts.h"
#include "flow/dialogs.h"

namespace molan {

// Ranks counts, prints the table, and asks whether to save it until it is saved or the
// user declines. A failed save is reported and the question asked again.
void result_steps(dialogs& ui, std::ostream& console, const word_counts& counts);

}  // namespace molan
