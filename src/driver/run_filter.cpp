// The sequence of one run. The order of the opens is fixed: the input before
// the work file is touched, the work file before the pattern file is read.
#include "driver/driver.h"

#include "filter/messages.h"
#include "filter/patterns.h"
#include "filter/records.h"
#include "platform/platform.h"

namespace teko {

namespace {

// Ends the run with status 1 after printing `format`; every failure found
// here goes this way.
int fail_run(RunState& state, std::string_view format, std::initializer_list<FormatArgument> arguments)
{
    console_print(state.console, format, arguments);
    state.exit_status = 1;
    return state.exit_status;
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

}  // namespace

int run_filter(RunState& state, int argument_count, char** arguments)
{
    if (argument_count < 2 || !open_text_reader(state.input_file, arguments[1])) {
        show_help(state, pattern_file_in_use(platform::own_executable_path()));
        state.exit_status = 1;
        return state.exit_status;
    }
    std::string input_name = arguments[1];
    if (input_is_work_file(state))
        return fail_run(state, input_is_work_file_text, {SystemName{input_name}, SystemName{work_file_name}});

    // The work file is private whenever the input is, from its first byte on.
    int work_fd = platform::open_work_file(work_file_name, platform::file_mode(state.input_file.fd));
    if (work_fd < 0)
        return fail_run(state, open_failure_text, {SystemName{work_file_name}});
    open_text_writer(state.work_file, work_fd);

    if (!load_patterns(state, platform::own_executable_path()))
        return state.exit_status;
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
    return state.exit_status;
}

}  // namespace teko
