#include <langinfo.h>
#include <locale.h>

#include "files/system_encoding.h"

namespace molan {

std::string system_encoding() {
  // A locale object of its own leaves the process's locale, which other threads use, alone.
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", locale_t{});
  if (locale == locale_t{}) return "UTF-8";
  std::string name = ::nl_langinfo_l(CODESET, locale);
  ::freelocale(locale);
  // The C locale's character set is ASCII, which UTF-8 reads alike.
  if (name == "ANSI_X3.4-1968" || name == "US-ASCII" || name == "ASCII") return "UTF-8";
  return name;
}

}  // namespace molan
