// molan-model-build DICTIONARY HMM_TABLES OUTPUT: writes the segmenter's model file.
#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "segmenter/model.h"
#include "segmenter/model_builder.h"

namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw molan::model_error(fmt::format("cannot read '{}'", path.string()));
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Writes bytes to a file beside path that is renamed over path once every byte is written
// and the file closed: a failed write leaves path as it was and removes the partial file.
// Throws std::runtime_error naming the file and the reason.
void write_replacing(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path partial = path;
  partial += ".partial";
  errno = 0;
  std::ofstream file(partial, std::ios::binary);
  if (file) file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (file) file.close();
  if (!file) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "the write failed";
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    throw std::runtime_error(
        fmt::format("write error: cannot write '{}': {}", partial.string(), reason));
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) {
    const std::string reason = error.message();
    std::filesystem::remove(partial, error);
    throw std::runtime_error(
        fmt::format("write error: cannot replace '{}': {}", path.string(), reason));
  }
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
    write_replacing(argv[3], bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "molan-model-build: %s\n", e.what());
    return 1;
  }
  return 0;
}
