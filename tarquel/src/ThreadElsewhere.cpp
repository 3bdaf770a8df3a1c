#include "ThreadElsewhere.h"

#include <atomic>
#include <memory>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

std::thread StartThreadElsewhere(std::function<void()> body)
{
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const bool masked = sched_getaffinity(0, sizeof allowed, &allowed) == 0;
    // 0 while the maker places the thread; 1 placed away from the maker's
    // core (the thread then frees itself of that); 2 left where it is.
    auto placed = std::make_shared<std::atomic<int>>(0);
    std::thread thread([body = std::move(body), placed, allowed]() {
        int state = 0;
        while ((state = placed->load(std::memory_order_acquire)) == 0)
            std::this_thread::yield();
        if (state == 1)
            pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
        body();
    });
    int state = 2;
    if (masked) {
        cpu_set_t others = allowed;
        const int here = sched_getcpu();
        if (here >= 0 && here < CPU_SETSIZE)
            CPU_CLR(here, &others);
        if (CPU_COUNT(&others) > 0 && pthread_setaffinity_np(thread.native_handle(), sizeof others, &others) == 0)
            state = 1;
    }
    placed->store(state, std::memory_order_release);
    return thread;
#else
    return std::thread(std::move(body));
#endif
}
