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
    // An inventory load shares its work across the pool's threads; with an
    // arena per thread, what one thread frees stays where no other thread
    // reuses it, and a 50,000-product load held some 20 MB more at its peak.
    mallopt(M_ARENA_MAX, 2);
#endif
}

void devolverLibre() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace memoria
