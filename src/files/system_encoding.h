// The character set of the environment's locale: what a text is in when the user names no
// encoding. Each platform has its own implementation file.
#pragma once

#include <string>

namespace molan {

// The name of the character set of the locale that the environment selects (LC_ALL,
// LC_CTYPE, LANG), such as "UTF-8" or "GBK"; "UTF-8" for the plain C locale and for a
// locale that cannot be loaded.
std::string system_encoding();

}  // namespace molan
