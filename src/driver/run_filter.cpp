// The call and the sequence of one run. Each name given is one run, finished
// before the next begins. Within a run the order of the opens is fixed: the
// input before the work file is touched, the work file before the pattern
// file is read.
#include "driver/driver.h"

#include <cerrno>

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
};

// Ends the run with status 1 after printing `format`; every failure found
// here goes this way.
RunEnd fail_run(RunState& state, std::string_view format, std::initializer_list<FormatArgument> arguments)
{
    console_print(state.console, format, arguments);
    state.exit_status = 1;
    return {state.exit_status};
}

// As fail_run, for a failure that no later name could escape.
RunEnd fail_call(RunState& state, std::string_view format, std::initializer_list<FormatArgument> arguments)
{
    return {fail_run(state, format, arguments).status, true};
}

// As fail_run, on standard error, for when standard output is refused.
RunEnd refuse_output(RunState& state, std::string_view format, std::initializer_list<FormatArgument> arguments)
{
    print_on_error_stream(state, format, arguments);
    state.exit_status = 1;
    return {state.exit_status};
}

// The pattern file the help screen names: the one beside the program, or,
// when the program cannot be found, the name it was called by with ".cfg".
std::string pattern_file_for_help(const char* argument_0)
{
    std::string own_path = platform::own_executable_path(argument_0);
    return own_path.empty() ? strip_extension(argument_0) + pattern_extension : pattern_file_in_use(own_path);
}

// Leaves nothing of the run before, the files it left open on an error path
// included: every field as in a new RunState but the console, which serves
// the whole call.
void start_run(RunState& state)
{
    close_text_reader(state.input_file);
    close_text_reader(state.pattern_file);
    close_text_writer(state.work_file);
    RunState fresh;
    fresh.console = std::move(state.console);
    state = std::move(fresh);
}

// One run on the file `name` leads to, from its open to the placing of the
// files; `argument_0` is the program's name as it was called.
RunEnd filter_file(RunState& state, const std::string& name, const char* argument_0)
{
    // A symbolic link is followed to the file it leads to: that file is
    // filtered and its name is the one placed, so the link keeps leading
    // to the log.
    std::string input_name = platform::final_target(name);
    if (input_name.empty() || !open_text_reader(state.input_file, input_name)) {
        // One name is the classic call, answered by the help screen; among
        // several, the name that cannot be opened is said and the next goes on.
        if (state.several_inputs)
            console_print(state.console, open_failure_text, {SystemName{name}});
        else
            show_help(state, pattern_file_for_help(argument_0));
        state.exit_status = 1;
        return {state.exit_status};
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
            return refuse_output(state, output_is_file_text, {SystemName{input_name}});
        if (work_exists && platform::same_file(output, work))
            return {refuse_output(state, output_is_file_text, {SystemName{work_file_name}}).status, true};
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

    std::string own_path = platform::own_executable_path(argument_0);
    if (own_path.empty())
        return fail_call(state, open_failure_text, {SystemName{strip_extension(argument_0) + pattern_extension}});
    if (!load_patterns(state, own_path))
        return {state.exit_status, true};
    FilterResult filtered = filter_records(state.input_file, state.work_file, state.console, state.patterns);
    if (filtered.carriage_returns_only)
        console_print(state.console, carriage_returns_only_text);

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
    return {state.exit_status};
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

void print_on_error_stream(const RunState& state, std::string_view format,
                           std::initializer_list<FormatArgument> arguments)
{
    Console errors;
    errors.utf8 = state.console.utf8;
    open_text_writer(errors.out, platform::error_descriptor(), 4096);
    console_print(errors, format, arguments);
    flush_text_writer(errors.out);
}

void discard_work_file(RunState& state)
{
    close_text_writer(state.work_file);
    platform::remove_file(work_file_name);
}

int run_filter(RunState& state, int argument_count, char** arguments)
{
    if (argument_count < 2) {
        show_help(state, pattern_file_for_help(argument_count > 0 ? arguments[0] : ""));
        state.exit_status = 1;
        return state.exit_status;
    }
    bool several = argument_count > 2;
    int call_status = 0;
    for (int at = 1; at < argument_count; ++at) {
        start_run(state);
        state.several_inputs = several;
        std::string input_name = arguments[at];
        if (several)
            console_print(state.console, input_header_text, {SystemName{input_name}});
        RunEnd end = filter_file(state, input_name, arguments[0]);
        // The input is whole under its name or its backup name, and the next
        // run needs the work file's name.
        if (several && end.status == -1)
            platform::remove_file(work_file_name);
        // Each file's output is out before the next begins; output that can
        // no longer be written fails the call here rather than go unseen.
        flush_text_writer(state.console.out);
        if (state.console.out.error != 0) {
            // Said where it can still be read; a run whose report failed
            // placed nothing (finish_run).
            print_on_error_stream(state, console_failure_text,
                                  {platform::error_text(state.console.out.error), SystemName{input_name}});
            end = {1, true};
        }
        call_status = combined_status(call_status, end.status);
        if (end.ends_call)
            break;
    }
    state.exit_status = call_status;
    return state.exit_status;
}

}  // namespace teko
