// How the process keeps the memory that a count frees.
#pragma once

namespace molan {

// Keeps blocks of up to 32 MiB that a count frees in the process, for the next count to
// reuse, instead of handing them back to the system and faulting them in again page by
// page. Called once, first thing, by programs that count.
void keep_freed_memory();

}  // namespace molan
