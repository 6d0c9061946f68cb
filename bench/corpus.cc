/*
 * Loads each named corpus file into memory on first request and hands back a reference to the
 * cached text on every later call. The folder comes from MOLAN_CORPORA when set, otherwise from
 * the configured default. A missing file ends the process.
 */
#include "corpus.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "analysis/heap_setup.h"

namespace molan::bench {

const std::string& corpus(std::string_view name) {
  // Counts are timed as the programs run them.
  [[maybe_unused]] static const bool heap_prepared = (prepare_heap(), true);
  static std::map<std::string, std::string, std::less<>> loaded;
  if (auto it = loaded.find(name); it != loaded.end()) return it->second;
  const char* folder = std::getenv("MOLAN_CORPORA");
  const std::string path =
      std::string(folder ? folder : MOLAN_DEFAULT_CORPORA) + "/" + std::string(name) + ".txt";
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "missing corpus %s: run bench/make_corpora\n", path.c_str());
    std::exit(1);
  }
  std::ostringstream text;
  text << file.rdbuf();
  // A std::map never moves its nodes, so references returned earlier stay valid as more corpora
  // are added.
  return loaded[std::string(name)] = text.str();
}

}  // namespace molan::bench
