#include <atomic>
#include <csignal>

#include <unistd.h>

#include "run/file_io/stop_signals.h"

namespace {

// Shared between the threads and the handler, which may run on any thread:
// lock-free atomics, so that the handler may use them.
std::atomic<int> writes_under_way{0};
std::atomic<int> stop_signal{0};  // the first stop signal that came, 0 before any

constexpr int held_signals[] = {SIGTERM, SIGINT, SIGHUP};

// Ends the run by signal, with its default action. Async-signal-safe. In the
// handler the signal is blocked until the handler returns, and then ends
// the run; elsewhere it ends it before raise returns.
void End_by_signal(int number)
{
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(number, &default_action, nullptr);
    raise(number);
}

// Store the signal, then look for a write: a write that begins meanwhile
// sees the signal (both are sequentially consistent), so no write is ever
// cut by the signal's default action.
void On_stop_signal(int number)
{
    int none = 0;
    stop_signal.compare_exchange_strong(none, number);
    if (writes_under_way.load() == 0) {
        End_by_signal(stop_signal.load());
    }
}

}  // namespace

void Hold_stop_signals()
{
    static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");
    for (const int number : held_signals) {
        struct sigaction before = {};
        if (sigaction(number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction held = {};
        held.sa_handler = On_stop_signal;
        sigemptyset(&held.sa_mask);
        // One stop at a time: the others wait while the handler runs.
        for (const int other : held_signals) {
            sigaddset(&held.sa_mask, other);
        }
        held.sa_flags = SA_RESTART;
        sigaction(number, &held, nullptr);
    }
}

void Begin_whole_lines()
{
    writes_under_way.fetch_add(1);
    if (stop_signal.load() != 0) {
        // The handler may be ending the run now: this write must not start.
        End_whole_lines();
        for (;;) {
            pause();  // until the write under way ends the run
        }
    }
}

void End_whole_lines()
{
    if (writes_under_way.fetch_sub(1) == 1 && stop_signal.load() != 0) {
        End_by_signal(stop_signal.load());
    }
}
