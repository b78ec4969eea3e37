#include "core/memoria.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace memoria {

void devolverLibre() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace memoria
