// The sequence of one run. The order of the opens is fixed: the input before
// the work file is touched, the work file before the pattern file is read.
#include "driver/driver.h"

#include <cerrno>
#include <vector>

#include "filter/file_names.h"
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

int refuse_on_error_stream(RunState& state, std::string_view format, std::initializer_list<FormatArgument> arguments)
{
    print_on_error_stream(state, format, arguments);
    state.exit_status = 1;
    return state.exit_status;
}

// The count of bytes after the 0x1A that ended the input, when some of them
// are more than further 0x1A and line ends: text the filtered file lacks.
// Only a file the reader stopped early in is read again.
std::uint64_t bytes_after_end_mark(const TextReader& reader)
{
    if (reader.fd < 0 || reader.end_mark_offset < 0)
        return 0;
    std::vector<unsigned char> block(reader_block_size);
    std::uint64_t offset = static_cast<std::uint64_t>(reader.end_mark_offset) + 1;
    std::uint64_t count = 0;
    bool text = false;
    for (;;) {
        long got = platform::read_at(reader.fd, offset + count, block.data(), block.size());
        if (got <= 0)
            break;
        for (long at = 0; at < got && !text; ++at)
            text = block[at] != end_of_text && block[at] != carriage_return && block[at] != line_feed;
        count += static_cast<std::uint64_t>(got);
    }
    return text ? count : 0;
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
    // A symbolic link is followed to the file it leads to: that file is
    // filtered and its name is the one placed, so the link keeps leading
    // to the log.
    std::string input_name = argument_count < 2 ? std::string() : platform::final_target(arguments[1]);
    if (input_name.empty() || !open_text_reader(state.input_file, input_name)) {
        show_help(state);
        state.exit_status = 1;
        return state.exit_status;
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
            return refuse_on_error_stream(state, output_is_file_text, {SystemName{input_name}});
        if (work_exists && platform::same_file(output, work))
            return refuse_on_error_stream(state, output_is_file_text, {SystemName{work_file_name}});
    }

    // One run at a time per directory: two would share one work file.
    if (platform::lock_current_directory() != 0)
        return fail_run(state, directory_busy_text, {});
    // Whatever teko.out is (a file left behind, a hard link to another file,
    // a link), it goes as a name, and the work file is always a new file.
    if (platform::remove_name(work_file_name) != 0)
        return fail_run(state, errno == EBUSY ? directory_busy_text : open_failure_text, {SystemName{work_file_name}});
    int work_fd = platform::create_work_file(work_file_name, state.input_file.fd);
    if (work_fd < 0)
        return fail_run(state, open_failure_text, {SystemName{work_file_name}});
    open_text_writer(state.work_file, work_fd);

    std::string own_path = platform::own_executable_path(arguments[0]);
    if (own_path.empty())
        return fail_run(state, open_failure_text, {SystemName{strip_extension(arguments[0]) + pattern_extension}});
    if (!load_patterns(state, own_path))
        return state.exit_status;
    filter_records(state);

    int read_error = state.input_file.error;
    std::uint64_t hidden_bytes = read_error == 0 && state.deleted_count > 0 ? bytes_after_end_mark(state.input_file) : 0;
    close_text_reader(state.input_file);
    // The work file stays open until it is placed; its data must be on disk
    // before any name changes, or a power loss could leave the input's name
    // on an empty file.
    flush_text_writer(state.work_file);
    if (state.work_file.error == 0 && state.deleted_count > 0 && platform::sync_data(state.work_file.fd) != 0)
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
    state.exit_status = finish_run(state, input_name, input, hidden_bytes);
    return state.exit_status;
}

}  // namespace teko
