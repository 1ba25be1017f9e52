// The call. The whole command line is read, and the pattern file once,
// before any name is looked at; then each name given is one run, finished
// before the next begins, and the call's outcome is the worst of the runs'.
#include "driver/driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <vector>

#include "driver/messages.h"
#include "driver/options.h"
#include "filter/file_names.h"
#include "filter/messages.h"
#include "filter/patterns.h"
#include "platform/platform.h"

namespace teko {

namespace {

// Leaves nothing of the run before, the files it left open on an error path
// included: the run's files closed and made new, all but their blocks. The rest serves the whole
// call (the console, the patterns, what was learnt of the machine) and is
// kept where it is: a new RunState for every name would copy the pattern
// index, tens of kilobytes, each time.
void start_run(RunState& state)
{
    close_text_reader(state.input_file);
    close_text_reader(state.pattern_file);
    close_text_writer(state.work_file);
    // The blocks serve every run: made once for the call rather than for
    // each log.
    TextReader input;
    input.block = std::move(state.input_file.block);
    input.breaks = std::move(state.input_file.breaks);
    input.block_capacity = state.input_file.block_capacity;
    TextWriter work;
    work.block = std::move(state.work_file.block);
    work.block_capacity = state.work_file.block_capacity;
    state.input_file = std::move(input);
    state.pattern_file = TextReader{};
    state.work_file = std::move(work);
}

// The pattern file of the call, where it is looked for: given, the user's
// own, or beside the program; for the program, its path as the system
// knows it, or the name it was called by.
PatternPlace pattern_place(const CallOptions& options, const std::string& argument_0)
{
    std::string own_path = platform::own_executable_path(argument_0);
    PatternPlace place = choose_pattern_file(options.pattern_file ? &*options.pattern_file : nullptr, own_path);
    // Without the program's own path there is no place beside it; a ".cfg"
    // in the current directory must never be taken for it.
    if (place.beside_program && own_path.empty()) {
        place.path = strip_extension(argument_0) + pattern_extension;
        place.unknown = true;
    }
    return place;
}

// The pattern file the help screen names: the file found, its links
// resolved, so that a packaged link shows the file to edit.
std::string pattern_file_for_help(const PatternPlace& place)
{
    if (place.unknown)
        return place.path;
    std::string path = place.beside_program ? platform::match_name_ignoring_case(place.path) : place.path;
    return platform::resolved_path(path);
}

// Says the usage error that parse_options found.
void say_usage_error(RunState& state, const CallOptions& options)
{
    if (!options.unknown_option.empty())
        console_warn(state.console, unknown_option_text, {options.unknown_option, help_command});
    else if (!options.missing_argument.empty())
        console_warn(state.console, missing_argument_text, {options.missing_argument, help_command});
    else if (!options.unexpected_argument.empty())
        console_warn(state.console, unexpected_argument_text, {options.unexpected_argument, help_command});
    else if (options.control_refused)
        console_warn(state.console, options.control_from_environment ? version_control_refused_text : control_refused_text,
                     {options.control_from_environment ? options.invalid_control : "--backup=" + options.invalid_control});
    else if (!options.invalid_control.empty())
        console_warn(state.console,
                     options.control_from_environment ? invalid_version_control_text : invalid_control_text,
                     {options.invalid_control, help_command});
    else
        console_warn(state.console, standard_input_among_names_text, {help_command});
}

// For --help, -V and a dry run, whose output is the point: a standard
// output closed when the program started (now the null device) fails the
// call, said on standard error.
bool output_is_open(RunState& state, bool dry_run = false)
{
    if (!platform::output_was_closed())
        return true;
    console_warn(state.console, console_failure_text, {SystemName{platform::error_text(EBADF)}});
    if (dry_run)
        console_warn(state.console, dry_run_unchanged_text);
    return false;
}

// Output that was the point of the call (the help screen, the version) is
// out, or the call fails, said on standard error.
Outcome output_written(RunState& state)
{
    flush_text_writer(state.console.out);
    if (state.console.out.error == 0)
        return Outcome::done;
    console_warn(state.console, console_failure_text, {SystemName{platform::error_text(state.console.out.error)}});
    return Outcome::failed;
}

// Standard output failed: said where it can still be read, with what became
// of the logs whose summaries it did not take, of the log `current` (as
// given, "" for none), whose run ended in `outcome`, and of the
// `names_left` names after it. `current_waited`: its placing waited in the
// window, which said what went wrong there.
void say_output_failure(RunState& state, bool dry_run, const std::string& current, Outcome outcome,
                        bool current_waited, std::size_t names_left)
{
    console_warn(state.console, console_failure_text, {SystemName{platform::error_text(state.console.out.error)}});
    if (dry_run) {
        console_warn(state.console, dry_run_unchanged_text);
    } else {
        bool current_cleaned = false;
        for (const auto& cleaned : state.progress.cleaned_unshown) {
            console_warn(state.console, input_cleaned_text, {SystemName{cleaned.first}, cleaned.second});
            current_cleaned = current_cleaned || cleaned.first == current;
        }
        // A run whose report failed placed nothing (finish_run); one with
        // nothing to delete is finished.
        if (!current.empty() && !current_cleaned && !current_waited)
            console_warn(state.console, outcome == Outcome::done ? input_finished_text : input_unchanged_text,
                         {SystemName{current}});
    }
    if (names_left > 0)
        console_warn(state.console, names_left_text, {static_cast<std::uint64_t>(names_left)});
}

// False, said, when a name of the call reaches the pattern file: its text
// would be cleaned against itself, and the logs after it matched against
// a log's lines.
bool pattern_file_is_no_input(RunState& state, const CallOptions& options, const std::vector<NamedFile>& named)
{
    if (!state.pattern_identity_known)
        return true;
    for (const NamedFile& file : named) {
        if (!file.found || !platform::same_file(file.identity, state.pattern_identity))
            continue;
        console_warn(state.console, pattern_file_is_input_text, {SystemName{file.name}});
        if (options.pattern_file)
            console_warn(state.console, pattern_file_given_text, {SystemName{*options.pattern_file}});
        return false;
    }
    return true;
}

}  // namespace

Outcome run_filter(RunState& state, int argument_count, char** arguments)
{
    std::vector<std::string> argument_list(arguments, arguments + argument_count);
    std::string argument_0 = argument_count > 0 ? arguments[0] : "";
    const char* version_control = std::getenv("VERSION_CONTROL");
    CallOptions options = parse_options(argument_list, version_control != nullptr ? version_control : "");
    if (is_usage_error(options)) {
        say_usage_error(state, options);
        return Outcome::failed;
    }
    PatternPlace place = pattern_place(options, argument_0);
    if (options.help) {
        if (!output_is_open(state))
            return Outcome::failed;
        show_help(state, pattern_file_for_help(place));
        return output_written(state);
    }
    if (options.version) {
        if (!output_is_open(state))
            return Outcome::failed;
        show_version(state);
        return output_written(state);
    }
    std::vector<std::string> names = platform::expand_names(options.names);
    // A check is a dry run that says only which logs would change.
    if (options.check && !start_check(state, !names.empty()))
        return Outcome::failed;
    bool dry_run = options.dry_run || options.check;
    if (names.empty()) {
        show_help(state, pattern_file_for_help(place));
        return Outcome::failed;
    }
    // Every name first: a report already written into a later input would be
    // part of it by its own run.
    bool standard_input = names.size() == 1 && names.front() == "-";
    // Both checks before any run ask of the same files: each name is looked
    // up once for them.
    std::vector<NamedFile> named;
    if (!standard_input)
        named = look_up_names(names);
    if (!standard_input && !streams_are_not_inputs(state, named))
        return Outcome::failed;
    state.console.quiet = state.console.quiet || options.quiet;
    state.backup_control = options.backup;
    // Once for the whole call: every run uses the same entries, and a file
    // that cannot be used stops the call before any name is touched.
    if (!load_pattern_file(state, place))
        return Outcome::failed;
    if (!standard_input && !pattern_file_is_no_input(state, options, named))
        return Outcome::failed;
    if (standard_input)
        return options.check ? check_standard_input(state) : filter_standard_input(state, options.dry_run);
    if (dry_run && !output_is_open(state, options.dry_run))
        return Outcome::failed;
    if (dry_run)
        list_second_forms(state);
    // From here a signal that ends the call says how far it came.
    start_progress(state, dry_run, names.size());
    CallChanges changes;
    bool several = names.size() > 1;
    state.progress.several = several;
    // Among several names the placing of finished runs waits in a window,
    // so that one wait for the disk serves many runs; one name is placed
    // at its run's end, and a dry run places nothing.
    PlacingWindow window;
    if (several && !dry_run)
        window = make_placing_window();
    Outcome call = Outcome::done;
    try {
        for (std::size_t at = 0; at < names.size(); ++at) {
            const std::string& name = names[at];
            // A file already waiting is placed before it is read again: the same
            // log named twice, or a link to it.
            // One look at where the name leads serves both: the file found
            // waiting is the file this run opens.
            std::string target = platform::final_target(name);
            if (window_holds(window, target))
                place_window(state, window);
            start_run(state);
            // Quiet, a log's header heads only its summary, said when it is
            // known (a dry run's at its run's end).
            if (several && (!options.quiet || dry_run))
                console_print(state.console, input_header_text, {SystemName{name}});
            progress_opened(state, name);
            std::size_t cleaned_before = changes.cleaned.size();
            Outcome outcome = filter_file(state, name, target, dry_run, changes, &window);
            if (options.check)
                outcome = check_outcome(state, name, outcome, changes.cleaned.size() > cleaned_before);
            bool waits = std::any_of(window.runs.begin(), window.runs.end(),
                                     [&](const RunFiles& run) { return run.given_name == name; });
            if (!waits)
                progress_ended(state, name, false);
            // Each file's output is out before the next begins; output that can
            // no longer be written fails the call here rather than go unseen.
            flush_text_writer(state.console.out);
            if (state.console.out.error != 0) {
                // The runs whose report was written are placed; the one whose
                // report failed placed nothing (finish_run).
                place_window(state, window);
                // A check changes nothing and says so of its log alone.
                say_output_failure(state, options.dry_run, name, options.check ? Outcome::failed : outcome, waits,
                                   names.size() - at - 1);
                return Outcome::failed;
            }
            state.progress.cleaned_unshown.clear();
            call = worst(call, outcome);
        }
        place_window(state, window);
        // The last group's summaries.
        flush_text_writer(state.console.out);
        if (state.console.out.error != 0) {
            say_output_failure(state, options.dry_run, "", Outcome::done, true, 0);
            return Outcome::failed;
        }
        return worst(call, window.placed);
    } catch (const std::bad_alloc&) {
        // Memory ran out: the call ends (the caller removes the work files
        // and says so). The logs waiting in the window, whose summaries
        // wait for their placing, are said, each checked on disk.
        for (const RunFiles& run : window.runs) {
            platform::FileIdentity now;
            if (platform::path_identity(run.input_name.c_str(), now) && platform::same_file(now, run.input))
                console_warn(state.console, input_unchanged_text, {SystemName{run.input_name}});
        }
        throw;
    }
}

}  // namespace teko
