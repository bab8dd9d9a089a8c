// How the process's heap gives memory back to the system: the peak on a large repository is
// what a run costs, and freed memory malloc keeps counts as much as memory in use.
#pragma once

namespace lw {

// malloc serves a block above its mmap threshold with a mapping of its own, which goes back to
// the system when freed. By default the threshold rises to the size of each such block freed:
// once the indexing workers have freed their lookup tables, blocks that large come from the
// heap too, and what is freed between the index's records there stays resident. A fixed
// threshold keeps the peak on the largest repositories 4 % lower, at no cost in time. Called
// once, before anything is allocated in earnest.
void keep_large_blocks_mapped();

// Gives the pages of freed memory back to the system, on every thread's heap: for after a stage
// that frees much of what it built, before the next one grows the peak further.
void return_freed_pages();

}  // namespace lw
