// The technical description of a caught failure that error reports show.
#pragma once

#include <exception>
#include <string>

namespace molan {

// The failure's kind (its type) and its message, as "kind: message".
std::string describe_failure(std::exception_ptr failure);

}  // namespace molan
