// The program entry: one RunState for the whole call, standard output and
// standard error as buffered console streams, and the status of the call as
// the exit status.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/messages.h"
#include "platform/platform.h"

namespace {

// Standard error takes a message at a time; each is flushed at once.
constexpr std::size_t error_block_size = 4096;

// The call, from the arguments as the system gives them to its exit status.
int run_call(teko::RunState& state, int argument_count, char** arguments)
{
    teko::Console& console = state.console;
    int out = teko::platform::console_descriptor();
    int errors = teko::platform::error_descriptor();
    console.utf8 = teko::platform::console_wants_utf8(out);
    console.terminal = teko::platform::is_terminal(out);
    console.errors_utf8 = teko::platform::console_wants_utf8(errors);
    console.errors_terminal = teko::platform::is_terminal(errors);
    console.excerpts_in_cp932 = teko::platform::redirected_output_in_one_encoding && !console.utf8 && !console.terminal;
    // Standard error first, and the converter for a Shift_JIS console, while
    // there is memory for them: a message said once memory has run out must
    // still be written, and read as itself.
    teko::open_text_writer(console.errors, errors, error_block_size);
    if (!console.utf8 || !console.errors_utf8) {
        std::string converted;
        teko::platform::utf8_to_cp932("\xE3\x80\x80", converted);
    }
    teko::open_text_writer(console.out, out, teko::console_block_size);
    // Taken from the system as typed, so names reach the run whole in every
    // encoding and options are read before any wildcard is expanded.
    std::vector<std::string> argument_list = teko::platform::program_arguments(argument_count, arguments);
    std::vector<char*> argument_pointers;
    for (std::string& argument : argument_list)
        argument_pointers.push_back(argument.data());
    argument_pointers.push_back(nullptr);
    teko::Outcome outcome = teko::run_filter(state, static_cast<int>(argument_list.size()), argument_pointers.data());
    teko::flush_text_writer(console.out);
    return teko::exit_status(outcome);
}

}  // namespace

int main(int argument_count, char** arguments)
{
    // Before any file is opened: a closed standard output would otherwise
    // be the first file opened, and the report would go into it.
    teko::platform::prepare_standard_streams();
    teko::RunState state;
    try {
        return run_call(state, argument_count, arguments);
    } catch (const std::bad_alloc&) {
        // Wherever memory ran out, the work files go and the call ends
        // there. Nothing is unwound further: a thread still writing a work
        // file cannot be joined from here, and the process's end closes
        // every file.
        teko::platform::remove_work_files_left();
        teko::Console& console = state.console;
        if (console.out.block)
            teko::flush_text_writer(console.out);
        if (console.errors.block)
            teko::console_warn(console, teko::out_of_memory_text);
        std::_Exit(teko::exit_status(teko::Outcome::failed));
    }
}
