// The program entry: one RunState for the whole call, standard output and
// standard error as buffered console streams, and the status of the call as
// the exit status.
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/platform.h"

namespace {

// Standard error takes a message at a time; each is flushed at once.
constexpr std::size_t error_block_size = 4096;

}  // namespace

int main(int argument_count, char** arguments)
{
    // Before any file is opened: a closed standard output would otherwise
    // be the first file opened, and the report would go into it.
    teko::platform::prepare_standard_streams();
    // Taken from the system as typed, so names reach the run whole in every
    // encoding and options are read before any wildcard is expanded.
    std::vector<std::string> argument_list = teko::platform::program_arguments(argument_count, arguments);
    std::vector<char*> argument_pointers;
    for (std::string& argument : argument_list)
        argument_pointers.push_back(argument.data());
    argument_pointers.push_back(nullptr);

    teko::RunState state;
    teko::Console& console = state.console;
    int out = teko::platform::console_descriptor();
    int errors = teko::platform::error_descriptor();
    console.utf8 = teko::platform::console_wants_utf8(out);
    console.terminal = teko::platform::is_terminal(out);
    console.errors_utf8 = teko::platform::console_wants_utf8(errors);
    console.errors_terminal = teko::platform::is_terminal(errors);
    console.excerpts_in_cp932 = teko::platform::redirected_output_in_one_encoding && !console.utf8 && !console.terminal;
    teko::open_text_writer(console.out, out, teko::console_block_size);
    teko::open_text_writer(console.errors, errors, error_block_size);
    teko::Outcome outcome = teko::run_filter(state, static_cast<int>(argument_list.size()), argument_pointers.data());
    teko::flush_text_writer(console.out);
    return teko::exit_status(outcome);
}
