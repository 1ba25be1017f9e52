// The threads that sync a window's work files, made once for the whole call
// and put to work for each window, rather than made afresh for every one.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace teko {

struct SyncCrew;
struct SyncCrewEnd {
    void operator()(SyncCrew* crew) const noexcept;
};
using SyncCrewHandle = std::unique_ptr<SyncCrew, SyncCrewEnd>;

// Calls `job` once for each of 0 .. count - 1, on this thread and on up to
// `threads` - 1 threads of `crew` (made the first time more are wanted than
// it has; where none can be made, this thread does every job). Returns when
// every job has returned. The crew's threads hold the interrupting signals
// back all their lives.
void run_on_crew(SyncCrewHandle& crew, std::size_t threads, std::size_t count,
                 const std::function<void(std::size_t)>& job);

}  // namespace teko
