// The call from start to end: the names given, the order of the opens, the
// final placing of the files and the exit status.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "driver/outcome.h"
#include "filter/run_state.h"
#include "platform/platform.h"

namespace teko {

// One run's files: the input as it was opened, and the work file beside it.
struct RunFiles {
    std::string input_name;          // the file itself, every link resolved
    std::string backup_name;
    int held_input = -1;             // a descriptor of the input, locked until it is placed
    platform::FileIdentity input;    // the input when it was opened
    platform::WorkFile work;
    std::uint64_t work_size = 0;     // the bytes written to the work file
};

// Finished runs of one call whose placing waits, so that their syncs are
// waited for together: each one's input, still open and locked, and its
// work file, written and stamped but not yet synced.
struct PlacingWindow {
    std::vector<RunFiles> runs;
    std::uint64_t bytes = 0;    // the work files' sizes together
    std::size_t capacity = 1;   // at most this many runs wait
    Outcome placed = Outcome::done;  // the worst outcome of the runs placed so far
};

// A window as large as the open-file limit allows; of one run, which
// places each run at its end, where nothing may wait.
PlacingWindow make_placing_window();

// True when the file `name` leads to is the input of a run in the window.
bool window_holds(const PlacingWindow& window, const std::string& name);

// Takes a finished run into the window, placing the window first when the
// run would not fit in it and after when it is full. The run's outcome is
// known only when it is placed: this returns done.
Outcome defer_placing(RunState& state, PlacingWindow& window, RunFiles& files);

// Places every run of the window: their data waited for, then their names
// given as replace_input gives them, then each directory synced once.
// A run that could not be placed is said on standard error, headed by its
// name. The outcomes of the runs are added to `placed`.
void place_window(RunState& state, PlacingWindow& window);

// Runs TEKO on each name given, one run after the other, and returns the
// worst outcome of the runs.
Outcome run_filter(RunState& state, int argument_count, char** arguments);

// One run on the file `name` leads to, from its open to the placing of the
// files; `argument_0` is the program's name as it was called. `ends_call`
// is set for a failure that every later run would meet too (no pattern file).
// With a `window` holding more than one run, the run's placing waits there.
Outcome filter_file(RunState& state, const std::string& name, const char* argument_0, bool& ends_call,
                    PlacingWindow* window = nullptr);

// Prints the help screen, the program's only documentation, ending with the
// place of the pattern file, `pattern_file`.
void show_help(RunState& state, std::string_view pattern_file);

// The pattern file the help screen names: the one beside the program, or,
// when the program cannot be found, the name it was called by with ".cfg".
std::string pattern_file_for_help(const char* argument_0);

// Prints the summary of `deleted_count` deleted lines, then throws the work
// file away when nothing was deleted, or puts it in the input's place.
// Nothing is placed when the report could not be written. With a `window`,
// the placing waits there.
Outcome finish_run(RunState& state, RunFiles& files, std::uint64_t deleted_count, PlacingWindow* window = nullptr);

// Keeps the input under its backup name and gives the work file the input's
// name, saying why and where the input is when that could not be done.
Outcome replace_input(RunState& state, RunFiles& files);

// Says on `console` what a placing that ended in `result` left, and
// returns the run's outcome.
Outcome say_placing(Console& console, const RunFiles& files, const platform::PlaceResult& result);

// Throws the work file away and lets go of the input.
void release_files(RunFiles& files);

// Prints on standard error, for when standard output failed or is refused.
void print_on_error_stream(const RunState& state, std::string_view format,
                           std::initializer_list<FormatArgument> arguments);

// The names among `names` whose files are standard output's or standard
// error's are refused, with a message on the stream that is no input;
// returns false then.
bool streams_are_not_inputs(RunState& state, const std::vector<std::string>& names);

}  // namespace teko
