// Inside run/pass/ only: the chunked pass's threads, each on a stack of the
// pass's own, 1 MiB with a guard page below it, unmapped when the thread is
// joined. A thread's deepest calls (the lanes, the line formatters, strtod)
// take a few KiB; the C library's default of 8 MiB a thread, which it keeps
// cached after the thread ends, left a run under an address-space limit
// without the memory that one thread alone had. (Thread_count, in pass.h,
// is here too.)
#ifndef DENDSUM_RUN_PASS_CHUNK_THREADS_H
#define DENDSUM_RUN_PASS_CHUNK_THREADS_H

#include <cstddef>

#include <pthread.h>
#include <sys/mman.h>

constexpr std::size_t own_stack_bytes = std::size_t{1} << 20;

struct Own_thread {
    pthread_t thread{};
    void* stack = MAP_FAILED;  // the mapping, guard page first
    std::size_t mapped = 0;
};

// Starts run(argument) on a thread of its own stack. False when the system
// has no thread, or no memory for its stack.
bool Start_own_thread(Own_thread& thread, void* (*run)(void*), void* argument);

// Waits for the thread to end and frees its stack.
void Join_own_thread(Own_thread& thread);

// Whether the process's address space is limited (ulimit -v), so that a
// thread's start may find no memory left.
bool Address_space_limited();

#endif
