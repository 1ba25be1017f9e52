// A check: a dry run whose standard output is only the names of the logs
// that a real run would change, one a line, for a script to read, and whose
// status says whether any would (2) or any run would fail (1).
#include "driver/driver.h"

#include <cerrno>

#include "driver/messages.h"
#include "platform/platform.h"

namespace teko {

namespace {

// Writes `name` and a line end to standard output: as given where a script
// reads it, so that it names the same file again; as the console can show
// it on a terminal, whose cursor no name may move. Windows keeps names in
// UTF-8, which its console reads in its own code page.
void put_name_line(Console& console, const std::string& name)
{
#if defined(_WIN32)
    bool as_given = false;
#else
    bool as_given = !console.terminal;
#endif
    std::string shown = as_given ? name : readable_name(name, console.utf8);
    if (console.terminal)
        shown.resize(hide_control_bytes(reinterpret_cast<unsigned char*>(shown.data()), shown.size(), console.utf8));
    write_bytes(console.out, shown.data(), shown.size());
    write_bytes(console.out, console_line_end.data(), console_line_end.size());
}

}  // namespace

bool start_check(RunState& state, bool names_given)
{
    if (!names_given) {
        // The help screen would be read as names.
        console_warn(state.console, no_name_text, {help_command});
        return false;
    }
    // Names sent to the null device in place of a closed standard output
    // would be lost, and the status alone would not tell which.
    if (platform::output_was_closed()) {
        console_warn(state.console, console_failure_text, {SystemName{platform::error_text(EBADF)}});
        return false;
    }
    state.console.quiet = true;
    state.console.silent = true;
    return true;
}

Outcome check_outcome(RunState& state, const std::string& name, Outcome outcome, bool would_change)
{
    // A log that would be left as it is for a taken backup name fails the
    // check: a real run ends with 255 there.
    if (outcome == Outcome::not_placed)
        return Outcome::failed;
    if (outcome != Outcome::done || !would_change)
        return outcome;
    put_name_line(state.console, name);
    return Outcome::would_change;
}

Outcome check_standard_input(RunState& state)
{
    std::uint64_t deleted_count = 0;
    Outcome outcome = filter_standard_input(state, true, &deleted_count);
    // A dry run of standard input leaves standard output to nothing; the
    // check writes its one name there.
    Console& console = state.console;
    open_text_writer(console.out, platform::console_descriptor(), console_block_size);
    outcome = check_outcome(state, "-", outcome, deleted_count > 0);
    flush_text_writer(console.out);
    if (console.out.error != 0) {
        console_warn(console, console_failure_text, {SystemName{platform::error_text(console.out.error)}});
        return Outcome::failed;
    }
    return outcome;
}

}  // namespace teko
