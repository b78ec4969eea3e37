#pragma once

// How the process holds memory with a 50,000-product inventory: the trees
// of a large reply leave hundreds of megabytes free but still held.

namespace memoria {

// Called once at the start of main: large blocks (a reply, a printed list)
// get pages of their own, handed back the moment they are freed. glibc
// otherwise raises that threshold after the first large block is freed and
// puts the next ones among the small blocks, whose pages it keeps.
void ajustarAsignador();

// Gives the allocator's free memory back to the system once a large load
// has landed.
void devolverLibre();

} // namespace memoria
