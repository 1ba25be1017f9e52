// "-" as the one name: standard input filtered to standard output, the kept
// bytes exactly as read, and everything said on standard error, since
// standard output is the text itself.
#include "driver/driver.h"

#include <cerrno>

#include "driver/messages.h"
#include "filter/messages.h"
#include "filter/records.h"
#include "platform/platform.h"

namespace teko {

Outcome filter_standard_input(RunState& state, bool dry_run, std::uint64_t* deleted_count)
{
    int in = platform::input_descriptor();
    int out = platform::raw_output_descriptor();
    // The same file both ways would be read while it is being written (a
    // terminal is both, and no file).
    platform::FileIdentity input;
    platform::FileIdentity output;
    if (!platform::is_terminal(in) && platform::file_identity(in, input) && platform::file_identity(out, output) &&
        platform::same_file(input, output)) {
        console_warn(state.console, output_is_input_text);
        return Outcome::failed;
    }
    // The kept text is what this call makes: sent to the null device in
    // place of a closed standard output, it would be lost with status 0.
    if (!dry_run && platform::output_was_closed()) {
        console_warn(state.console, standard_output_failure_text, {SystemName{platform::error_text(EBADF)}});
        return Outcome::failed;
    }
    // The report goes where failures go; the kept bytes take standard output
    // over, unless this is a dry run, which writes nothing there.
    Console& console = state.console;
    flush_text_writer(console.out);
    TextWriter text = std::move(console.out);
    bool utf8 = console.utf8;
    bool terminal = console.terminal;
    open_text_writer(console.out, console.errors.fd, console_block_size);
    console.utf8 = console.errors_utf8;
    console.terminal = console.errors_terminal;
    if (dry_run)
        list_second_forms(state);
    if (dry_run)
        open_text_writer(text, -1);
    else
        open_text_writer(text, out);

    open_text_reader(state.input_file, in);
    FilterResult filtered = filter_records(state.input_file, text, console, state.patterns);
    flush_text_writer(text);
    if (deleted_count != nullptr)
        *deleted_count = filtered.deleted_count;
    Outcome outcome = Outcome::done;
    if (state.input_file.error != 0) {
        console_warn(console, standard_input_failure_text, {SystemName{platform::error_text(state.input_file.error)}});
        outcome = Outcome::failed;
    } else if (text.error != 0) {
        console_warn(console, standard_output_failure_text, {SystemName{platform::error_text(text.error)}});
        outcome = Outcome::failed;
    } else {
        if (filtered.carriage_returns_only)
            console_warn(console, carriage_returns_only_text);
        if (filtered.deleted_count == 0)
            console_print(console, nothing_deleted_text);
        else
            console_print(console, dry_run ? would_delete_text : deleted_count_text, {filtered.deleted_count});
    }
    // Standard input is not the program's to close.
    state.input_file.fd = -1;
    close_text_reader(state.input_file);
    flush_text_writer(console.out);
    // Standard output as it was, for the entry's last flush.
    console.out = std::move(text);
    console.utf8 = utf8;
    console.terminal = terminal;
    return outcome;
}

}  // namespace teko
