// The second half of the run: the ranked table on the console, and saving it as a
// workbook when the user wants it.
#pragma once

#include <ostream>
#include <span>

#include "analysis/ranking.h"
#include "flow/dialogs.h"

namespace molan {

// Prints the ranked table new_list, and asks whether to save it until it is saved or the
// user declines. A failed save is reported and the question asked again.
void result_steps(dialogs& ui, std::ostream& console, std::span<const ranked_row> new_list);

}  // namespace molan
