// The crew that syncs a window's work files: kept from one window to the
// next, every job done once per window and done before the call returns,
// and jobs run side by side, since each sync waits for the disk.
#include "driver/sync_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace teko {
namespace {

TEST(SyncCrew, every_job_of_every_window_runs_once_and_is_done_on_return)
{
    SyncCrewHandle crew;
    // Windows of all sizes in turn, the crew growing and serving smaller ones.
    const std::size_t counts[] = {1, 2, 64, 3, 16, 1, 0, 100, 17, 64, 5};
    for (int repeat = 0; repeat < 20; ++repeat) {
        for (std::size_t count : counts) {
            std::vector<int> done(count, 0);
            std::atomic<int> calls{0};
            run_on_crew(crew, 16, count, [&](std::size_t at) {
                ++done[at];
                ++calls;
            });
            ASSERT_EQ(calls.load(), static_cast<int>(count)) << "a window of " << count;
            for (std::size_t at = 0; at < count; ++at)
                ASSERT_EQ(done[at], 1) << "job " << at << " of a window of " << count;
        }
    }
}

TEST(SyncCrew, jobs_of_one_window_run_at_the_same_time)
{
    SyncCrewHandle crew;
    for (int window = 0; window < 3; ++window) {
        // Each job waits until all four have begun: done one after the
        // other, none would ever return before the bound.
        std::mutex mutex;
        std::condition_variable all_in;
        int started = 0;
        std::atomic<int> met{0};
        run_on_crew(crew, 4, 4, [&](std::size_t) {
            std::unique_lock lock(mutex);
            if (++started == 4)
                all_in.notify_all();
            if (all_in.wait_for(lock, std::chrono::seconds(5), [&] { return started == 4; }))
                ++met;
        });
        EXPECT_EQ(met.load(), 4) << "window " << window;
    }
}

TEST(SyncCrew, one_thread_does_every_job_itself)
{
    SyncCrewHandle crew;
    std::vector<int> done(10, 0);
    run_on_crew(crew, 1, done.size(), [&](std::size_t at) { ++done[at]; });
    EXPECT_EQ(done, std::vector<int>(10, 1));
    EXPECT_FALSE(crew) << "no thread is made where one is all there may be";
}

}  // namespace
}  // namespace teko
