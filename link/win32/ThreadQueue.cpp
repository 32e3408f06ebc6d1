// Each thread's own hand-over queue, freed when the thread ends.
//
// Kept in fiber-local storage rather than as a thread_local object: with mingw-w64, a
// thread_local with a destructor corrupts the heap when a thread other than the main one ends.
// The storage's callback frees the queue when its thread ends.
#include <windows.h>

#include <new>

#include "link/HandOverQueue.h"

namespace lirandol {

namespace {

VOID WINAPI FreeQueue(PVOID queue) {
    delete static_cast<HandOverQueue*>(queue);
}

DWORD QueueSlot() {
    static const DWORD slot = FlsAlloc(&FreeQueue);
    if (slot == FLS_OUT_OF_INDEXES) {
        throw std::bad_alloc();
    }
    return slot;
}

}  // namespace

HandOverQueue& HandOverQueue::ForCurrentThread() {
    const DWORD slot = QueueSlot();
    auto* queue = static_cast<HandOverQueue*>(FlsGetValue(slot));
    if (queue == nullptr) {
        queue = new HandOverQueue;
        if (FlsSetValue(slot, queue) == FALSE) {
            delete queue;
            throw std::bad_alloc();
        }
    }
    return *queue;
}

}  // namespace lirandol
