// molan-model-build DICTIONARY HMM_TABLES OUTPUT: writes the segmenter's model file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "segmenter/model.h"
#include "segmenter/model_builder.h"

namespace {

std::string read_all(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw molan::model_error(std::string("cannot read ") + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: molan-model-build DICTIONARY HMM_TABLES OUTPUT\n");
    return 2;
  }
  try {
    const std::string bytes = molan::build_model(read_all(argv[1]), read_all(argv[2]));
    molan::model::from_bytes(bytes);
    const std::filesystem::path output = argv[3];
    const std::filesystem::path partial = output.string() + ".partial";
    std::ofstream(partial, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    std::filesystem::rename(partial, output);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
