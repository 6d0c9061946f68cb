// How the process's heap is set up for counting.
#pragma once

namespace molan {

// Sets up the heap so that a count's blocks and tables cost few page faults: blocks of up to
// 32 MiB that a count frees stay in the process for the next count, every thread takes from
// one heap, and the heap's first megabytes lie in huge pages. Called once, first thing, by
// programs that count.
void prepare_heap();

}  // namespace molan
