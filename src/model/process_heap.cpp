#include "model/process_heap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace caplume::model {

void prepare_heap_for_model() {
    static bool done = false;
    if (done) return;
    done = true;
    constexpr size_t kReserve = size_t{96} << 20;
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    // Large blocks (the file buffer) stay on the heap and freed memory is
    // kept, so the reserve below remains the memory the build reuses.
    mallopt(M_MMAP_THRESHOLD, 128 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    void* block = std::malloc(kReserve);
    if (!block) return;
    uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + kReserve) & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    std::free(block);
}

}  // namespace caplume::model
