#include "analysis/freed_memory.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace molan {

void keep_freed_memory() {
#if defined(__GLIBC__)
  // By default the C library maps each block above a threshold that moves with what was
  // freed before, and gives back the top of the heap beyond twice that: whether a count's
  // tables of a few hundred kilobytes cost a page fault for every page then depends on the
  // counts before. Fixed thresholds make them come from the heap, every time.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace molan
