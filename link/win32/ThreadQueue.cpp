// SPDX-License-Identifier: GPL-3.0-or-later
// Each thread's own hand-over queue, freed when the thread ends.
//
// Kept in a thread-local storage slot rather than as a thread_local object: with mingw-w64, a
// thread_local with a destructor corrupts the heap when a thread other than the main one ends.
// Fibre-local storage, whose callback would free the value, is not there before Vista; so the
// executable's own thread-exit callback (a TLS callback, which Windows calls for every thread
// that ends, on every version) frees the queue of the thread that is ending.
//
// It is placed after the C runtime's own thread-exit work and before winpthreads' (whose
// callback sits in .CRT$XLF and retires the thread's POSIX thread state), because the queue's
// destructor still locks its std::mutex. At process exit the queues are left to the system: a
// static object's destructor running later may still post to one.
#include <windows.h>

#include <atomic>
#include <new>

#include "link/HandOverQueue.h"

namespace lirandol {

namespace {

DWORD QueueSlot() {
    static const DWORD slot = TlsAlloc();
    if (slot == TLS_OUT_OF_INDEXES) {
        throw std::bad_alloc();
    }
    return slot;
}

// Set once the slot exists: a thread that ends before any queue was made has nothing to free.
std::atomic<DWORD> g_slotForExit{TLS_OUT_OF_INDEXES};

void NTAPI FreeQueueOfEndingThread(PVOID /*module*/, DWORD reason, PVOID /*reserved*/) {
    const DWORD slot = g_slotForExit.load();
    if (reason != DLL_THREAD_DETACH || slot == TLS_OUT_OF_INDEXES) {
        return;
    }
    auto* queue = static_cast<HandOverQueue*>(TlsGetValue(slot));
    if (queue != nullptr) {
        TlsSetValue(slot, nullptr);
        delete queue;
    }
}

}  // namespace

HandOverQueue& HandOverQueue::ForCurrentThread() {
    const DWORD slot = QueueSlot();
    g_slotForExit.store(slot);
    auto* queue = static_cast<HandOverQueue*>(TlsGetValue(slot));
    if (queue == nullptr) {
        queue = new HandOverQueue;
        if (TlsSetValue(slot, queue) == FALSE) {
            delete queue;
            throw std::bad_alloc();
        }
    }
    return *queue;
}

}  // namespace lirandol

// The loader walks the callbacks between the runtime's .CRT$XLA and .CRT$XLZ markers in the
// order of their section names.
extern "C" {
__attribute__((section(".CRT$XLE"), used)) PIMAGE_TLS_CALLBACK lirandol_free_thread_queue =
    lirandol::FreeQueueOfEndingThread;
}
