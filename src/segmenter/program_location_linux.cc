// The running program's path on Linux: the kernel's link /proc/self/exe.
#include "segmenter/program_location.h"

namespace molan {

std::filesystem::path running_program() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

}  // namespace molan
