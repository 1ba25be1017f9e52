// The call: each name given is one run, finished before the next begins, and
// the call's outcome is the worst of the runs'.
#include "driver/driver.h"

#include <vector>

#include "driver/messages.h"
#include "filter/file_names.h"
#include "filter/patterns.h"
#include "platform/platform.h"

namespace teko {

namespace {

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

Outcome run_filter(RunState& state, int argument_count, char** arguments)
{
    if (argument_count < 2) {
        show_help(state, pattern_file_for_help(argument_count > 0 ? arguments[0] : ""));
        return Outcome::failed;
    }
    // Every name first: a report already written into a later input would be
    // part of it by its own run.
    std::vector<std::string> names(arguments + 1, arguments + argument_count);
    if (!streams_are_not_inputs(state, names))
        return Outcome::failed;
    bool several = argument_count > 2;
    // Among several names the placing of finished runs waits in a window,
    // so that one wait for the disk serves many runs; one name is placed
    // at its run's end.
    PlacingWindow window;
    if (several)
        window = make_placing_window();
    Outcome call = Outcome::done;
    for (const std::string& name : names) {
        // A file already waiting is placed before it is read again: the same
        // log named twice, or a link to it.
        if (window_holds(window, name))
            place_window(state, window);
        start_run(state);
        state.several_inputs = several;
        if (several)
            console_print(state.console, input_header_text, {SystemName{name}});
        bool ends_call = false;
        Outcome outcome = filter_file(state, name, arguments[0], ends_call, &window);
        // Each file's output is out before the next begins; output that can
        // no longer be written fails the call here rather than go unseen.
        flush_text_writer(state.console.out);
        if (state.console.out.error != 0) {
            // The runs whose report and summary were written are placed; the
            // one whose report failed placed nothing (finish_run).
            place_window(state, window);
            // Said where it can still be read.
            print_on_error_stream(state, console_failure_text, {SystemName{platform::error_text(state.console.out.error)}});
            if (outcome != Outcome::done)
                print_on_error_stream(state, input_unchanged_text, {SystemName{name}});
            return Outcome::failed;
        }
        call = worst(call, outcome);
        if (ends_call)
            break;
    }
    place_window(state, window);
    return worst(call, window.placed);
}

}  // namespace teko
