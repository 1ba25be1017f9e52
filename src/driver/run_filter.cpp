// The call. The whole command line is read, and the pattern file once,
// before any name is looked at; then each name given is one run, finished
// before the next begins, and the call's outcome is the worst of the runs'.
#include "driver/driver.h"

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

// False, said, when a name of the call reaches the pattern file: its text
// would be cleaned against itself, and the logs after it matched against
// a log's lines.
bool pattern_file_is_no_input(RunState& state, const CallOptions& options, const std::vector<std::string>& names)
{
    if (!state.pattern_identity_known)
        return true;
    for (const std::string& name : names) {
        platform::FileIdentity input;
        std::string target = platform::final_target(name);
        if (target.empty() || !platform::path_identity(target.c_str(), input) ||
            !platform::same_file(input, state.pattern_identity))
            continue;
        console_warn(state.console, pattern_file_is_input_text, {SystemName{name}});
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
        show_help(state, pattern_file_for_help(place));
        return Outcome::done;
    }
    if (options.version) {
        show_version(state);
        return Outcome::done;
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
    if (!standard_input && !streams_are_not_inputs(state, names))
        return Outcome::failed;
    state.console.quiet = state.console.quiet || options.quiet;
    state.backup_control = options.backup;
    // Once for the whole call: every run uses the same entries, and a file
    // that cannot be used stops the call before any name is touched.
    if (!load_pattern_file(state, place))
        return Outcome::failed;
    if (!standard_input && !pattern_file_is_no_input(state, options, names))
        return Outcome::failed;
    if (standard_input)
        return options.check ? check_standard_input(state) : filter_standard_input(state, options.dry_run);
    if (dry_run)
        list_second_forms(state);
    CallChanges changes;
    bool several = names.size() > 1;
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
            if (window_holds(window, name))
                place_window(state, window);
            start_run(state);
            if (several)
                console_print(state.console, input_header_text, {SystemName{name}});
            std::size_t cleaned_before = changes.cleaned.size();
            Outcome outcome = filter_file(state, name, dry_run, changes, &window);
            if (options.check)
                outcome = check_outcome(state, name, outcome, changes.cleaned.size() > cleaned_before);
            // Each file's output is out before the next begins; output that can
            // no longer be written fails the call here rather than go unseen.
            flush_text_writer(state.console.out);
            if (state.console.out.error != 0) {
                // The runs whose report and summary were written are placed; the
                // one whose report failed placed nothing (finish_run).
                place_window(state, window);
                // Said where it can still be read, with what became of this
                // run's file (a run whose report failed placed nothing) and of
                // the names left.
                console_warn(state.console, console_failure_text, {SystemName{platform::error_text(state.console.out.error)}});
                console_warn(state.console,
                             outcome == Outcome::done && !options.check ? input_finished_text : input_unchanged_text,
                             {SystemName{name}});
                if (at + 1 < names.size())
                    console_warn(state.console, names_left_text, {static_cast<std::uint64_t>(names.size() - at - 1)});
                return Outcome::failed;
            }
            call = worst(call, outcome);
        }
        place_window(state, window);
        return worst(call, window.placed);
    } catch (const std::bad_alloc&) {
        // Memory ran out: the call ends (the caller removes the work files
        // and says so). The logs waiting in the window whose summaries are
        // out but which were not replaced are said, each checked on disk.
        for (const RunFiles& run : window.runs) {
            platform::FileIdentity now;
            if (platform::path_identity(run.input_name.c_str(), now) && platform::same_file(now, run.input))
                console_warn(state.console, input_unchanged_text, {SystemName{run.input_name}});
        }
        throw;
    }
}

}  // namespace teko
