// A small crew of threads kept for the call. Each waits on a condition
// variable between windows; a window's jobs are handed out by one counter,
// this thread taking them too, so that where a sync costs nothing (a file
// system in memory) it has done most of them before a helper wakes.
#include "driver/sync_crew.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace teko {

struct SyncCrew {
    std::mutex mutex;
    std::condition_variable work_given;
    std::condition_variable work_done;
    std::uint64_t round = 0;        // counts the windows handed out
    std::size_t busy = 0;           // helpers that took part in a round and are not back
    bool stopping = false;
    const std::function<void(std::size_t)>* job = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> helpers;
};

namespace {

// Takes jobs until none is left. The job and count are read under the
// mutex by whoever calls this, and stay until `busy` is back to 0; a helper
// that wakes after its round has ended finds a count of 0, and must not
// touch the counter, which the next round may have set going already.
void take_jobs(SyncCrew& crew, const std::function<void(std::size_t)>* job, std::size_t count)
{
    if (count == 0)
        return;
    for (std::size_t at; (at = crew.next.fetch_add(1, std::memory_order_relaxed)) < count;)
        (*job)(at);
}

void serve(SyncCrew& crew)
{
    platform::hold_interrupts_in_this_thread();
    std::uint64_t seen = 0;
    std::unique_lock lock(crew.mutex);
    for (;;) {
        crew.work_given.wait(lock, [&] { return crew.stopping || crew.round != seen; });
        if (crew.stopping)
            return;
        seen = crew.round;
        const std::function<void(std::size_t)>* job = crew.job;
        std::size_t count = crew.count;
        ++crew.busy;
        lock.unlock();
        take_jobs(crew, job, count);
        lock.lock();
        if (--crew.busy == 0)
            crew.work_done.notify_one();
    }
}

}  // namespace

void SyncCrewEnd::operator()(SyncCrew* crew) const noexcept
{
    {
        std::lock_guard lock(crew->mutex);
        crew->stopping = true;
    }
    crew->work_given.notify_all();
    for (std::thread& helper : crew->helpers)
        helper.join();
    delete crew;
}

void run_on_crew(SyncCrewHandle& crew, std::size_t threads, std::size_t count,
                 const std::function<void(std::size_t)>& job)
{
    std::size_t wanted = threads > 1 && count > 1 ? std::min(threads, count) - 1 : 0;
    if (wanted > 0 && !crew)
        crew.reset(new SyncCrew);
    if (!crew || (crew->helpers.empty() && wanted == 0)) {
        for (std::size_t at = 0; at < count; ++at)
            job(at);
        return;
    }
    // Where no thread can be started, those there are (perhaps none) do it.
    try {
        while (crew->helpers.size() < wanted)
            crew->helpers.emplace_back(serve, std::ref(*crew));
    } catch (const std::system_error&) {
    }
    {
        std::lock_guard lock(crew->mutex);
        crew->job = &job;
        crew->count = count;
        crew->next.store(0, std::memory_order_relaxed);
        ++crew->round;
    }
    crew->work_given.notify_all();
    take_jobs(*crew, &job, count);
    std::unique_lock lock(crew->mutex);
    crew->work_done.wait(lock, [&] { return crew->busy == 0; });
    crew->job = nullptr;
    crew->count = 0;
}

}  // namespace teko
