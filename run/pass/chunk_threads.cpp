/*
 * Decides how many threads a table is worth, and starts and joins threads on stacks mapped here. A
 * valid setting fixes the count; otherwise the table's size, the usable processors and
 * default_threads limit it. Each successful start needs one join, which unmaps the stack, while a
 * failed start leaves nothing to join.
 */
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#ifdef __linux__
#include <sched.h>
#endif

#include "run/pass/chunk_threads.h"
#include "run/pass/pass.h"

namespace {

// The processors this process may run on, as far as the system tells.
int Usable_processors()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask can allow fewer processors than the machine has; if the call fails, the
    // count below stands in.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return CPU_COUNT(&set);
    }
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(std::min(count, unsigned{max_threads})) : 1;
}

}  // namespace

int Thread_count(const char* setting, std::uint64_t table_bytes)
{
    if (setting != nullptr && *setting != '\0') {
        char* end = nullptr;
        // strtol reports overflow only through errno, so it is cleared first. A setting such as
        // "4x" or one out of range is ignored, and the table's size decides.
        errno = 0;
        const long wanted = std::strtol(setting, &end, 10);
        if (errno == 0 && *end == '\0' && wanted >= 1 && wanted <= max_threads) {
            return static_cast<int>(wanted);
        }
    }
    // A table of 3.5 times thread_bytes_min is worth 3 threads, and one smaller than
    // thread_bytes_min still gets 1.
    const std::uint64_t worth = std::max<std::uint64_t>(1, table_bytes / thread_bytes_min);
    const int usual = std::min(Usable_processors(), default_threads);
    return static_cast<int>(std::min(worth, static_cast<std::uint64_t>(usual)));
}

namespace {

void Free_stack(Own_thread& thread)
{
    if (thread.stack != MAP_FAILED) {
        munmap(thread.stack, thread.mapped);
        thread.stack = MAP_FAILED;
    }
}

}  // namespace

bool Start_own_thread(Own_thread& thread, void* (*run)(void*), void* argument)
{
    const std::size_t guard = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    thread.mapped = guard + own_stack_bytes;
    thread.stack = mmap(nullptr, thread.mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (thread.stack == MAP_FAILED) {
        return false;
    }
    pthread_attr_t attributes;
    // Stacks grow downwards, so the inaccessible page at the low end makes an overflow fault
    // instead of overwriting other memory.
    bool started = mprotect(thread.stack, guard, PROT_NONE) == 0 && pthread_attr_init(&attributes) == 0;
    if (started) {
        started = pthread_attr_setstack(&attributes, static_cast<char*>(thread.stack) + guard, own_stack_bytes) == 0 &&
                  pthread_create(&thread.thread, &attributes, run, argument) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!started) {
        Free_stack(thread);
    }
    return started;
}

void Join_own_thread(Own_thread& thread)
{
    // The thread runs on this mapping until it ends, so the join must come before the unmapping.
    pthread_join(thread.thread, nullptr);
    Free_stack(thread);
}

bool Address_space_limited()
{
    struct rlimit limit;
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}
