// The program entry: one RunState for the whole run, standard output as a
// buffered console, and the status of the run as the exit status.
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/platform.h"

int main(int argument_count, char** arguments)
{
    // Before any file is opened: a closed standard output would otherwise
    // be the first file opened, and the report would go into it.
    teko::platform::prepare_standard_streams();
    // Taken from the system, so names reach the run whole in every encoding.
    std::vector<std::string> argument_list = teko::platform::program_arguments(argument_count, arguments);
    std::vector<char*> argument_pointers;
    for (std::string& argument : argument_list)
        argument_pointers.push_back(argument.data());
    argument_pointers.push_back(nullptr);

    teko::RunState state;
    state.console.utf8 = teko::platform::console_wants_utf8();
    teko::open_text_writer(state.console.out, teko::platform::console_descriptor(), teko::console_block_size);
    teko::Outcome outcome = teko::run_filter(state, static_cast<int>(argument_list.size()), argument_pointers.data());
    teko::flush_text_writer(state.console.out);
    return teko::exit_status(outcome);
}
