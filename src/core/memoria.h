#pragma once

// Giving the allocator's freed memory back to the system once a large load
// has landed: the trees of a 50,000-product reply leave hundreds of
// megabytes free but still held by the process.

namespace memoria {

void devolverLibre();

} // namespace memoria
