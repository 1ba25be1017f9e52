// The window of finished runs whose placing waits. On a disk, each placing
// on its own waits twice for the file system's journal (the work file's
// data, then the directory's names); a window waits for all its runs' data
// at once, since their write-back was started when each run ended, then
// gives every run its names, then syncs each directory once. Each run's data
// is still on stable storage before any of its names change.
#include "driver/driver.h"

#include <algorithm>

#include "driver/messages.h"
#include "filter/file_names.h"
#include "platform/platform.h"

namespace teko {

namespace {

// Enough runs that one wait for the disk serves many of them; the gain
// levels off well before this.
constexpr std::size_t window_runs = 64;

// The data that waits in the system's memory for its sync: enough for many
// small logs, and a large log is placed on its own.
constexpr std::uint64_t window_bytes = 64 << 20;

// Descriptors each waiting run holds: its input, with the lock, and its
// work file and that file's directory.
constexpr std::size_t descriptors_per_run = 3;

// Descriptors the rest of the call may open besides those open when the
// window is made (the standard streams and whatever else the process was
// started with): the run being filtered (its input twice, its work file
// twice and its directory), one to sync a directory, and a few for the
// system's own libraries.
constexpr std::size_t descriptors_kept = 13;

// Threads that sync a window's work files at once. Each sync waits mostly
// for the disk to flush its cache, and flushes asked for together are served
// together; the threads wait rather than compute, so they need no processor
// of their own.
constexpr std::size_t sync_threads = 16;

// Syncs every run's work file, `errors[at]` getting the outcome of run `at`,
// on the threads the window keeps for the call.
void sync_work_files(PlacingWindow& window, std::vector<int>& errors)
{
    run_on_crew(window.crew, sync_threads, window.runs.size(),
                [&](std::size_t at) { errors[at] = platform::sync_work_file(window.runs[at].work); });
}

bool placed_step(platform::PlaceStep step)
{
    return platform::names_changed(step);
}

}  // namespace

PlacingWindow make_placing_window()
{
    PlacingWindow window;
    // The free ones, not the limit: a process may be started holding many.
    std::size_t free_now = platform::free_descriptors(window_runs * descriptors_per_run + descriptors_kept);
    std::size_t by_files = free_now > descriptors_kept ? (free_now - descriptors_kept) / descriptors_per_run : 0;
    // One run is always held: the one being filtered.
    std::size_t by_interrupts = platform::work_files_held_at_once() - 1;
    window.capacity = std::max<std::size_t>(1, std::min({window_runs, by_files, by_interrupts}));
    window.runs.reserve(window.capacity);
    return window;
}

bool make_room(RunState& state, PlacingWindow* window, int error)
{
    if (window == nullptr || window->runs.empty() || !platform::out_of_descriptors(error))
        return false;
    // The runs that waited and this one needed more than there were (other
    // programs may have taken the system's): from now on one run fewer
    // waits while the next is opened.
    window->capacity = window->runs.size();
    place_window(state, *window);
    // The summaries just said came between this log's header and its
    // report: the report is headed again. The log being run is the last
    // one opened.
    if (state.progress.several && !state.console.quiet && !state.progress.waiting.empty())
        console_print(state.console, input_header_text, {SystemName{state.progress.waiting.back().first}});
    return true;
}

bool window_holds(const PlacingWindow& window, const std::string& target)
{
    if (window.runs.empty())
        return false;
    platform::FileIdentity named;
    if (target.empty() || !platform::path_identity(target.c_str(), named))
        return false;
    return std::any_of(window.runs.begin(), window.runs.end(),
                       [&](const RunFiles& run) { return platform::same_file(run.input, named); });
}

Outcome defer_placing(RunState& state, PlacingWindow& window, RunFiles& files)
{
    if (!window.runs.empty() && window.bytes + files.work_size > window_bytes)
        place_window(state, window);
    window.bytes += files.work_size;
    window.runs.push_back(std::move(files));
    // What the window holds now is its own to close.
    files.held_input = -1;
    files.work = platform::WorkFile{};
    if (window.runs.size() >= window.capacity || window.bytes >= window_bytes)
        place_window(state, window);
    return Outcome::done;
}

void place_window(RunState& state, PlacingWindow& window)
{
    if (window.runs.empty())
        return;
    std::size_t count = window.runs.size();
    std::vector<int> write_errors(count, 0);
    std::vector<platform::PlaceResult> results(count);
    // Every run's data first: its write-back was started when the run
    // ended, so the first sync finds most of it written and one journal
    // commit serves many runs.
    sync_work_files(window, write_errors);
    // The interrupting signals wait once for all the placings, not for each.
    platform::hold_interrupts();
    for (std::size_t at = 0; at < count; ++at) {
        RunFiles& run = window.runs[at];
        if (write_errors[at] != 0) {
            release_files(run);
            progress_ended(state, run.given_name, false);
            continue;
        }
        // The placing closes the input, and its lock with it.
        int held = run.held_input;
        run.held_input = -1;
        // A signal must not fall between the placing and the line that counts it.
        platform::EndingSignalsHeld held_signals;
        std::string first = backup_name_for(run.input_name);
        results[at] = platform::place_work_file(run.work, run.input_name, run.backup_name, held, run.input, false,
                                                backup_series(run, first));
        progress_ended(state, run.given_name, placed_step(results[at].step));
    }
    platform::release_interrupts();
    // Then the names, once per directory: the sync made for the first run
    // placed in a directory covers the later ones there, all placed by then.
    auto placed = [&](std::size_t at) { return write_errors[at] == 0 && placed_step(results[at].step); };
    std::vector<std::size_t> synced_by(count, count);
    for (std::size_t at = 0; at < count; ++at) {
        if (!placed(at))
            continue;
        synced_by[at] = at;
        for (std::size_t before = 0; before < at; ++before) {
            if (placed(before) && synced_by[before] == before &&
                platform::same_directory(window.runs[before].work, window.runs[at].work)) {
                synced_by[at] = before;
                break;
            }
        }
    }
    std::vector<int> name_errors(count, 0);
    for (std::size_t at = 0; at < count; ++at)
        if (placed(at) && synced_by[at] == at)
            name_errors[at] = platform::finish_placing(window.runs[at].work, true);
    for (std::size_t at = 0; at < count; ++at) {
        if (!placed(at) || synced_by[at] == at)
            continue;
        platform::finish_placing(window.runs[at].work, false);
        name_errors[at] = name_errors[synced_by[at]];
    }

    // Each run's summary, now that it is known whether its lines are gone,
    // and what went wrong, on standard error: the report of each run is
    // out by now, and a placing failure must not be mistaken for a line of
    // a later run's report. Each is headed by the log's name.
    for (std::size_t at = 0; at < count; ++at) {
        RunFiles& run = window.runs[at];
        Outcome outcome = Outcome::done;
        std::string chosen = write_errors[at] == 0 ? take_backup_made(run, results[at]) : "";
        say_summary(state, run, placed(at), true);
        if (!chosen.empty()) {
            console_warn(state.console, input_header_text, {SystemName{run.input_name}});
            say_backup_moved(state.console, chosen, run);
        }
        if (write_errors[at] != 0) {
            console_warn(state.console, input_header_text, {SystemName{run.input_name}});
            console_warn(state.console, write_failure_text, {SystemName{platform::error_text(write_errors[at])}});
            console_warn(state.console, input_unchanged_text, {SystemName{run.input_name}});
            outcome = Outcome::failed;
        } else {
            platform::PlaceResult result = results[at];
            if (name_errors[at] != 0)
                result = {platform::PlaceStep::not_synced, name_errors[at], {}};
            if (result.step != platform::PlaceStep::placed) {
                console_warn(state.console, input_header_text, {SystemName{run.input_name}});
                std::string shared =
                    result.step == platform::PlaceStep::backup_taken ? backup_made_by(state, run.backup_name) : "";
                outcome = say_placing(state.console, run, result, shared);
            }
        }
        window.placed = worst(window.placed, outcome);
    }
    window.runs.clear();
    window.bytes = 0;
}

}  // namespace teko
