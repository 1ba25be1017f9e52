// The program entry: one RunState for the whole run, standard output as a
// buffered console, and the status of the run as the exit status.
#include "driver/driver.h"
#include "platform/platform.h"

int main(int argument_count, char** arguments)
{
    teko::RunState state;
    state.console.utf8 = teko::platform::console_wants_utf8();
    teko::open_text_writer(state.console.out, 1, teko::console_block_size);
    int status = teko::run_filter(state, argument_count, arguments);
    teko::flush_text_writer(state.console.out);
    return status;
}
