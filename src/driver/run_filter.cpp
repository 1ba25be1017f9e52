// The call and the sequence of one run. The whole command line is read, and
// the pattern file once, before any name is looked at; then each name given
// is one run, finished before the next begins. Within a run the order is
// fixed: the input is opened and checked before the work file is touched.
#include "driver/driver.h"

#include <cerrno>

#include "driver/options.h"

#include "filter/file_names.h"
#include "filter/messages.h"
#include "filter/patterns.h"
#include "filter/records.h"
#include "platform/platform.h"

namespace teko {

namespace {

// How a run ended: its exit status, and whether the call stops with it
// because every later run would fail the same way.
struct RunEnd {
    int status = 0;
    bool ends_call = false;
    bool placed = false;  // the filtered text took the input's name
};

// Ends the run with status 1 after printing `format` on standard error;
// every failure found here goes this way.
RunEnd fail_run(RunState& state, std::string_view format, std::initializer_list<FormatArgument> arguments)
{
    console_warn(state.console, format, arguments);
    state.exit_status = 1;
    return {state.exit_status};
}

// As fail_run, for a failure that no later name could escape.
RunEnd fail_call(RunState& state, std::string_view format, std::initializer_list<FormatArgument> arguments)
{
    return {fail_run(state, format, arguments).status, true};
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

// Leaves nothing of the run before, the files it left open on an error path
// included: every field as in a new RunState but the console and the
// patterns, which serve the whole call.
void start_run(RunState& state)
{
    close_text_reader(state.input_file);
    close_text_reader(state.pattern_file);
    close_text_writer(state.work_file);
    RunState fresh;
    fresh.console = std::move(state.console);
    fresh.pattern_path = std::move(state.pattern_path);
    fresh.patterns = std::move(state.patterns);
    fresh.pattern_second_forms = std::move(state.pattern_second_forms);
    state = std::move(fresh);
}

// One run on the file `name` leads to, from its open to the placing of the
// files; a dry run (`dry_run`) writes nothing and says what a real run
// would do, counting the backup names taken by its earlier runs.
RunEnd filter_file(RunState& state, const std::string& name, bool dry_run, std::vector<std::string>& backups_taken)
{
    // A symbolic link is followed to the file it leads to: that file is
    // filtered and its name is the one placed, so the link keeps leading
    // to the log.
    std::string input_name = platform::final_target(name);
    if (input_name.empty() || !open_text_reader(state.input_file, input_name)) {
        // The name as typed, and why: a typo, another case, a file held open.
        int error = errno != 0 ? errno : ENOENT;
        // Only files are read: a FIFO or a device is refused as no file.
        if (error == EINVAL)
            return fail_run(state, not_a_file_text, {SystemName{name}});
        return fail_run(state, open_failure_reason_text, {SystemName{name}, platform::error_text(error)});
    }
    platform::FileIdentity input;
    platform::file_identity(state.input_file.fd, input);
    platform::FileIdentity work;
    bool work_exists = platform::path_identity(work_file_name, work);
    if (work_exists && platform::same_file(input, work))
        return fail_run(state, input_is_work_file_text, {SystemName{input_name}, SystemName{work_file_name}});
    // Report lines written into the input or the work file would end up in
    // the new file, or be lost with it.
    platform::FileIdentity output;
    if (state.console.out.fd >= 0 && platform::file_identity(state.console.out.fd, output)) {
        if (platform::same_file(output, input))
            return fail_run(state, output_is_file_text, {SystemName{input_name}});
        if (work_exists && platform::same_file(output, work))
            return {fail_run(state, output_is_file_text, {SystemName{work_file_name}}).status, true};
    }

    if (dry_run) {
        // Every line still goes through the loop, into nothing.
        open_text_writer(state.work_file, -1);
        FilterResult filtered = filter_records(state.input_file, state.work_file, state.console, state.patterns);
        if (filtered.carriage_returns_only)
            console_warn(state.console, carriage_returns_only_text);
        int read_error = state.input_file.error;
        close_text_reader(state.input_file);
        if (read_error != 0)
            return fail_run(state, read_failure_text, {SystemName{input_name}, platform::error_text(read_error)});
        state.exit_status = finish_dry_run(state, input_name, input, filtered.deleted_count, backups_taken);
        return {state.exit_status};
    }

    // One run at a time per directory: two would share one work file.
    if (platform::lock_current_directory() != 0)
        return fail_call(state, directory_busy_text, {});
    // Whatever teko.out is (a file left behind, a hard link to another file,
    // a link), it goes as a name, and the work file is always a new file.
    if (platform::remove_name(work_file_name) != 0)
        return fail_call(state, errno == EBUSY ? directory_busy_text : open_failure_text, {SystemName{work_file_name}});
    int work_fd = platform::create_work_file(work_file_name, state.input_file.fd);
    if (work_fd < 0)
        return fail_call(state, open_failure_text, {SystemName{work_file_name}});
    open_text_writer(state.work_file, work_fd);

    FilterResult filtered = filter_records(state.input_file, state.work_file, state.console, state.patterns);
    if (filtered.carriage_returns_only)
        console_warn(state.console, carriage_returns_only_text);

    int read_error = state.input_file.error;
    close_text_reader(state.input_file);
    // The work file stays open until it is placed; its data must be on disk
    // before any name changes, or a power loss could leave the input's name
    // on an empty file.
    flush_text_writer(state.work_file);
    if (state.work_file.error == 0 && filtered.deleted_count > 0 && platform::sync_data(state.work_file.fd) != 0)
        state.work_file.error = errno;
    // An incomplete work file must never take the input's place.
    if (read_error != 0) {
        discard_work_file(state);
        return fail_run(state, read_failure_text, {SystemName{input_name}, platform::error_text(read_error)});
    }
    if (state.work_file.error != 0) {
        int error = state.work_file.error;
        discard_work_file(state);
        return fail_run(state, write_failure_text, {SystemName{work_file_name}, platform::error_text(error)});
    }
    state.exit_status = finish_run(state, input_name, input, filtered.deleted_count);
    return {state.exit_status, false, state.exit_status == 0 && filtered.deleted_count > 0};
}

// The status of a call so far after a run that ended with `status`: any 1
// wins, then any -1, so every failure still shows.
int combined_status(int call_status, int status)
{
    if (call_status == 1 || status == 1)
        return 1;
    return call_status == -1 || status == -1 ? -1 : 0;
}

}  // namespace

void discard_work_file(RunState& state)
{
    close_text_writer(state.work_file);
    platform::remove_file(work_file_name);
}

int run_filter(RunState& state, int argument_count, char** arguments)
{
    std::vector<std::string> argument_list(arguments, arguments + argument_count);
    std::string argument_0 = argument_count > 0 ? arguments[0] : "";
    CallOptions options = parse_options(argument_list);
    if (is_usage_error(options)) {
        if (!options.unknown_option.empty())
            console_warn(state.console, unknown_option_text, {options.unknown_option, help_command});
        else if (!options.missing_argument.empty())
            console_warn(state.console, missing_argument_text, {options.missing_argument, help_command});
        else if (!options.unexpected_argument.empty())
            console_warn(state.console, unexpected_argument_text, {options.unexpected_argument, help_command});
        else
            console_warn(state.console, standard_input_among_names_text, {help_command});
        state.exit_status = 1;
        return state.exit_status;
    }
    PatternPlace place = pattern_place(options, argument_0);
    if (options.help || options.version) {
        if (options.help)
            show_help(state, pattern_file_for_help(place));
        else
            show_version(state);
        state.exit_status = 0;
        return state.exit_status;
    }
    std::vector<std::string> names = platform::expand_names(options.names);
    if (names.empty()) {
        show_help(state, pattern_file_for_help(place));
        state.exit_status = 1;
        return state.exit_status;
    }
    state.console.quiet = options.quiet;
    // Once for the whole call: every run uses the same entries, and a file
    // that cannot be used stops the call before any name is touched.
    if (!load_pattern_file(state, place))
        return state.exit_status;
    if (names.size() == 1 && names.front() == "-") {
        state.exit_status = filter_standard_input(state, options.dry_run);
        return state.exit_status;
    }
    if (options.dry_run)
        list_second_forms(state);
    std::vector<std::string> backups_taken;
    bool several = names.size() > 1;
    int call_status = 0;
    for (std::size_t at = 0; at < names.size(); ++at) {
        start_run(state);
        state.several_inputs = several;
        const std::string& input_name = names[at];
        if (several)
            console_print(state.console, input_header_text, {SystemName{input_name}});
        RunEnd end = filter_file(state, input_name, options.dry_run, backups_taken);
        // The input is whole under its name or its backup name, and the next
        // run needs the work file's name.
        if (several && end.status == -1 && !options.dry_run)
            platform::remove_file(work_file_name);
        // Each file's output is out before the next begins; output that can
        // no longer be written fails the call here rather than go unseen.
        flush_text_writer(state.console.out);
        if (state.console.out.error != 0) {
            // Said where it can still be read, with what became of this run's
            // file: a run whose report failed placed nothing (finish_run),
            // but one that failed only after placing did place it.
            console_warn(state.console, end.placed ? console_failure_placed_text : console_failure_text,
                         {platform::error_text(state.console.out.error), SystemName{input_name}});
            if (at + 1 < names.size())
                console_warn(state.console, names_left_text, {static_cast<std::uint64_t>(names.size() - at - 1)});
            end = {1, true};
        }
        call_status = combined_status(call_status, end.status);
        if (end.ends_call) {
            if (at + 1 < names.size() && state.console.out.error == 0)
                console_warn(state.console, names_left_text, {static_cast<std::uint64_t>(names.size() - at - 1)});
            break;
        }
    }
    state.exit_status = call_status;
    return state.exit_status;
}

}  // namespace teko
