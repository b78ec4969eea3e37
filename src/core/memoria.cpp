#include "core/memoria.h"

// Any C library header tells whether this is glibc.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace memoria {

void ajustarAsignador() {
#if defined(__GLIBC__)
    // Fixed, so it no longer slides (glibc's default starts at 128 KiB).
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // The arenas keep glibc's count, about one per pool thread: an inventory
    // load parses and prepares in pieces on every one of them, and with
    // fewer arenas the pieces waited on each other's locks.
#endif
}

void devolverLibre() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace memoria
