// The call and the sequence of one run. Each name given is one run, finished
// before the next begins. Within a run the order of the opens is fixed: the
// input before the work file is touched, the work file before the pattern
// file is read.
#include "driver/driver.h"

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

// True when the input reaches the very file the work file would empty.
bool input_is_work_file(const RunState& state)
{
    platform::FileIdentity input;
    platform::FileIdentity work;
    return platform::file_identity(state.input_file.fd, input) &&
           platform::path_identity(work_file_name, work) && input.device == work.device &&
           input.file == work.file;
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

// One run on `input_name`, from its open to the placing of the files.
RunEnd filter_file(RunState& state, const std::string& input_name)
{
    if (!open_text_reader(state.input_file, input_name)) {
        // One name is the classic call, answered by the help screen; among
        // several, the name that cannot be opened is said and the next goes on.
        if (state.several_inputs)
            console_print(state.console, open_failure_text, {SystemName{input_name}});
        else
            show_help(state, pattern_file_in_use(platform::own_executable_path()));
        state.exit_status = 1;
        return {state.exit_status};
    }
    if (input_is_work_file(state))
        return fail_run(state, input_is_work_file_text, {SystemName{input_name}, SystemName{work_file_name}});

    // The work file is private whenever the input is, from its first byte on.
    int work_fd = platform::open_work_file(work_file_name, platform::file_mode(state.input_file.fd));
    if (work_fd < 0)
        return fail_call(state, open_failure_text, {SystemName{work_file_name}});
    open_text_writer(state.work_file, work_fd);

    if (!load_patterns(state, platform::own_executable_path()))
        return {state.exit_status, true};
    filter_records(state);

    int read_error = state.input_file.error;
    close_text_reader(state.input_file);
    bool written = close_text_writer(state.work_file);
    // An incomplete work file must never take the input's place.
    if (read_error != 0) {
        platform::remove_file(work_file_name);
        return fail_run(state, read_failure_text, {SystemName{input_name}, platform::error_text(read_error)});
    }
    if (!written) {
        platform::remove_file(work_file_name);
        return fail_run(state, write_failure_text, {SystemName{work_file_name}, platform::error_text(state.work_file.error)});
    }
    state.exit_status = finish_run(state, input_name);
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

int run_filter(RunState& state, int argument_count, char** arguments)
{
    if (argument_count < 2) {
        show_help(state, pattern_file_in_use(platform::own_executable_path()));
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
        RunEnd end = filter_file(state, input_name);
        // The input is whole under its name or its backup name, and the next
        // run needs the work file's name.
        if (several && end.status == -1)
            platform::remove_file(work_file_name);
        // Each file's output is out before the next begins; output that can
        // no longer be written fails the call here rather than go unseen.
        flush_text_writer(state.console.out);
        if (state.console.out.error != 0)
            end = {1, true};
        call_status = combined_status(call_status, end.status);
        if (end.ends_call)
            break;
    }
    state.exit_status = call_status;
    return state.exit_status;
}

}  // namespace teko
