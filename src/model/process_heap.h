#pragma once
// Building the model touches some 40 MB of fresh heap. On virtual machines
// each first touch of a 4 KB page is a costly fault: a fresh process spent
// more time in page faults than in the whole build. Backing the heap with
// transparent huge pages cuts the faults a hundredfold.

namespace caplume::model {

// Once per process: keeps large allocations and freed memory on the heap,
// grows the heap by a reserve and asks the kernel for huge pages on it.
// Harmless where huge pages are unavailable or malloc is replaced (the
// sanitizers): the calls are then ignored.
void prepare_heap_for_model();

}  // namespace caplume::model
