// The call from start to end: the names given, the order of the opens, the
// final placing of the files and the exit status.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "driver/outcome.h"
#include "driver/sync_crew.h"
#include "filter/file_names.h"
#include "filter/run_state.h"
#include "platform/platform.h"

namespace teko {

// One run's files: the input as it was opened, and the work file beside it.
struct RunFiles {
    std::string given_name;          // the name as given, for headers and summaries
    std::string input_name;          // the file itself, every link resolved
    std::string backup_name;
    bool backup_numbered = false;    // the backup is of a numbered series, which a taken name moves along
    std::string series_highest;      // ... whose highest number was this when the name was chosen
    int held_input = -1;             // a descriptor of the input, locked until it is placed
    platform::FileIdentity input;    // the input when it was opened
    platform::WorkFile work;
    std::uint64_t work_size = 0;     // the bytes written to the work file
    std::uint64_t deleted_count = 0; // the lines deleted, for the summary said once it is placed
    bool unlocked = false;           // the file system had no locks: the run went on without
};

// What the runs of a call so far would have changed by the time the next
// one starts: the backup names they would make (a real run's too, whose
// placing may wait) and the inputs a dry run's would replace with their
// cleaned text.
struct BackupSeriesState {
    std::string highest;       // the highest number of the series, "" for none
    bool first_taken = false;  // its first name, NAME.SAV, taken by a run of the call
};
struct CallChanges {
    std::vector<std::string> backups;
    std::vector<std::string> cleaned;
    // The numbered series of backups, by directory (its identity) and then
    // by first name, as listed once and as the runs of the call took their
    // names.
    std::map<std::string, std::map<std::string, BackupSeriesState>> series;
};

// Finished runs of one call whose placing waits, so that their syncs are
// waited for together: each one's input, still open and locked, and its
// work file, written and stamped but not yet synced.
struct PlacingWindow {
    std::vector<RunFiles> runs;
    std::uint64_t bytes = 0;    // the work files' sizes together
    std::size_t capacity = 1;   // at most this many runs wait
    Outcome placed = Outcome::done;  // the worst outcome of the runs placed so far
    SyncCrewHandle crew;        // the threads that sync its runs, made once for the call
};

// A window as large as the open-file limit allows; of one run, which
// places each run at its end, where nothing may wait.
PlacingWindow make_placing_window();

// After an open for the run being filtered failed with `error`: where it
// failed for want of descriptors and runs wait in `window` (which may be
// null), places them, so that theirs are free, makes the window smaller and
// returns true: the open is to be tried again. False when nothing can be
// freed: the run fails as the open did.
bool make_room(RunState& state, PlacingWindow* window, int error);

// True when the file `target` (a name with its links followed) is the
// input of a run in the window.
bool window_holds(const PlacingWindow& window, const std::string& target);

// Takes a finished run into the window, placing the window first when the
// run would not fit in it and after when it is full. The run's outcome is
// known only when it is placed: this returns done.
Outcome defer_placing(RunState& state, PlacingWindow& window, RunFiles& files);

// Places every run of the window: their data waited for, then their names
// given as replace_input gives them, then each directory synced once.
// A run that could not be placed is said on standard error, headed by its
// name. The outcomes of the runs are added to `placed`.
void place_window(RunState& state, PlacingWindow& window);

// Reads the command line (element 0 the program's name), then runs TEKO on
// each name given, one run after the other, and returns the outcome of the
// call: failed for a usage error, otherwise the worst of the runs'.
Outcome run_filter(RunState& state, int argument_count, char** arguments);

// One run on the file `name` leads to (`target`, the name with its links
// followed, empty where it leads nowhere), from its open to the placing of
// the files. A dry run (`dry_run`) writes nothing and says what a real run
// would do, with what earlier runs of the call would have changed by then
// (`changes`, to which it adds its own).
// With a `window` holding more than one run, the run's placing waits there.
Outcome filter_file(RunState& state, const std::string& name, const std::string& target, bool dry_run,
                    CallChanges& changes, PlacingWindow* window = nullptr);

// The directory part of `path`, or "." for a name alone.
std::string directory_of(const std::string& path);

// Checks, before anything is made, what would keep the input of `files`
// from being replaced though its directory can be written: an append-only
// or immutable flag on it or on its directory, a sticky directory where the
// input is another user's; for a dry run (`dry_run`) also whether the
// directory can be written, which a real run learns when it makes its work
// file. Says the failure and returns false when the run cannot go on.
bool check_replaceable(RunState& state, const RunFiles& files, bool dry_run);

// For a dry run: when an earlier name of the call (`changes`) would have
// replaced the input of `files` with its cleaned text, says what a real run
// finds in it then, and returns true. A cleaned text has nothing left to
// delete: every kept line matched no entry, and every kept empty line
// follows one of them or begins the file.
bool predict_cleaned_again(RunState& state, const RunFiles& files, const CallChanges& changes);

// Gives the run on `files` its backup name under `control`: its simple
// name, or the next of its numbered series, counting the names that
// earlier runs of the call took (`changes`, which gets this one's).
void choose_backup_name(BackupControl control, RunFiles& files, CallChanges& changes);

// Prints the help screen, ending with the place of the pattern file,
// `pattern_file`.
void show_help(RunState& state, std::string_view pattern_file);

// Prints the one line with the program's version.
void show_version(RunState& state);

// For a dry run: lists the pattern entries that also match in their CP932
// form.
void list_second_forms(RunState& state);

// For a dry run: says what a real run would do with the input of `files`,
// of which `deleted_count` lines would go, and checks that the backup name
// is free, also of the names that earlier runs of the call would take
// (`changes`, to which this one's backup and input are added when it would
// replace its input). Returns the real run's outcome.
Outcome finish_dry_run(RunState& state, const RunFiles& files, std::uint64_t deleted_count, CallChanges& changes);

// For a check: refuses a call with no names (`names_given` false), whose
// help screen a script would read as names, and one whose standard output
// was closed; otherwise keeps the program's texts and report lines off
// standard output. Says why and returns false when the check cannot be
// made.
bool start_check(RunState& state, bool names_given);

// For a check: the outcome of the dry run of `name`, which ended in
// `outcome` and found the log would change (`would_change`), as the check
// counts it; prints the name when it would change.
Outcome check_outcome(RunState& state, const std::string& name, Outcome outcome, bool would_change);

// A check of standard input ("-" as the one name): "-" printed when lines
// would be deleted from it.
Outcome check_standard_input(RunState& state);

// Filters standard input to standard output ("-" as the one name): the kept
// bytes as read, the report and everything else on standard error, no file
// of the program's own. A dry run writes nothing to standard output, and
// leaves in `deleted_count`, where given, how many lines it would delete.
Outcome filter_standard_input(RunState& state, bool dry_run, std::uint64_t* deleted_count = nullptr);

// Throws the work file away and says so when nothing was deleted, or puts
// it in the input's place and then prints the summary of the
// `deleted_count` lines deleted. Nothing is placed when the report could
// not be written. With a `window`, the placing and the summary wait there.
Outcome finish_run(RunState& state, RunFiles& files, std::uint64_t deleted_count, PlacingWindow* window = nullptr);

// Keeps the input under its backup name and gives the work file the input's
// name, saying why and where the input is when that could not be done.
Outcome replace_input(RunState& state, RunFiles& files);

// The numbered series a run's placing moves along when its backup name is
// taken meanwhile: a numbered run's, or one of `existing` whose name was
// numbered; none for a simple name, whose being taken ends the run.
platform::BackupSeries backup_series(const RunFiles& files, const std::string& first);

// After a placing that ended in `result`: where it made the backup further
// along its series than the run chose (a racing run took the name), that
// name becomes the run's backup name, and the name chosen is returned;
// otherwise "".
std::string take_backup_made(RunFiles& files, const platform::PlaceResult& result);

// Says on standard error that the backup name `chosen` was taken meanwhile
// and the original went under the run's backup name.
void say_backup_moved(Console& console, const std::string& chosen, const RunFiles& files);

// Says on standard error what a placing that ended in `result` left, and
// returns the run's outcome. `shared_with`: the log of this call (as
// given) whose original took the backup name.
Outcome say_placing(Console& console, const RunFiles& files, const platform::PlaceResult& result,
                    const std::string& shared_with = {});

// True when a placing that ended in `step` gave the log its cleaned text.
bool log_was_placed(platform::PlaceStep step);

// True when the paths `a` and `b` are one entry of one directory, however
// each reaches it (./a.LOG and a.LOG, a path through a link to the
// directory); two hard links are two entries. Paths whose directories
// cannot be looked at are compared as names.
bool same_entry(const std::string& a, const std::string& b);

// The log of this call (as given) whose original took the name `backup`,
// or "".
std::string backup_made_by(const RunState& state, const std::string& backup);

// Prints the summary of a run whose lines were deleted, once its placing
// ended in `outcome` (`placed`: the cleaned text has the log's name): the
// count deleted, or that the log was not replaced. Headed by the log's name
// with `header`.
void say_summary(RunState& state, const RunFiles& files, bool placed, bool header);

// What a call tells of itself when it ends before its time (progress.cpp).
// Begins it: `names` to run, each signal that would end the process caught.
void start_progress(RunState& state, bool dry_run, std::uint64_t names);
// The log `name` (as given) was opened, and waits until progress_ended.
void progress_opened(RunState& state, const std::string& name);
// Its run ended, with its cleaned text given its name (`placed`) or not.
void progress_ended(RunState& state, const std::string& name, bool placed);

// `format` printed as standard error would take it, into a string.
std::string error_stream_text(const Console& console, std::string_view format,
                              std::initializer_list<FormatArgument> arguments);

// Throws the work file away and lets go of the input.
void release_files(RunFiles& files);

// A name of the call and the file it leads to, looked up once for the
// checks made before any run; `found` false where it leads nowhere.
struct NamedFile {
    std::string name;
    std::string target;
    platform::FileIdentity identity;
    bool found = false;
};
std::vector<NamedFile> look_up_names(const std::vector<std::string>& names);

// The names among `named` whose files are standard output's or standard
// error's are refused, with a message on the stream that is no input;
// returns false then.
bool streams_are_not_inputs(RunState& state, const std::vector<NamedFile>& named);

// True when standard output or standard error is the file `input`, which
// `target` names, said on the other one.
bool stream_is_input(RunState& state, const std::string& target, const platform::FileIdentity& input);

}  // namespace teko
