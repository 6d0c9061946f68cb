#include "analysis/heap_setup.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#endif

namespace molan {

void prepare_heap() {
#if defined(__GLIBC__)
  // By default the C library maps each block above a threshold that moves with what was
  // freed before, and gives back the top of the heap beyond twice that: whether a count's
  // tables of a few hundred kilobytes cost a page fault for every page then depends on the
  // counts before. Fixed thresholds make them come from the heap, every time.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // One heap for every thread, so that the blocks that the threads of a count hand to each
  // other, and the room reserved below, serve them all.
  mallopt(M_ARENA_MAX, 1);
  // The heap's first megabytes in huge pages: each small page costs a fault when first
  // touched, which on some virtual machines takes longer than filling the page, and a
  // count's text blocks and tables touch thousands of them. Growing the heap by a block
  // that is freed at once keeps the room, as it lies below the trim threshold.
  constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
  constexpr std::size_t reserved = std::size_t{30} << 20;
  if (void* block = std::malloc(reserved)) {
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + huge_page - 1) / huge_page * huge_page;
    const std::uintptr_t end = (start + reserved) / huge_page * huge_page;
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    std::free(block);
  }
#endif
}

}  // namespace molan
