// Finding and reading the pattern file: one entry a line, ';' lines are
// comments, entries past the fiftieth are read and ignored.
#include "filter/patterns.h"

#include <cerrno>
#include <cstring>

#include "filter/file_names.h"
#include "filter/messages.h"
#include "platform/platform.h"

namespace teko {

namespace {

// Opens pattern_path, or the name in its directory that differs from it only
// in case, since the help screen tells users to create TEKO.CFG.
bool open_pattern_file(RunState& state)
{
    if (open_text_reader(state.pattern_file, state.pattern_path))
        return true;
    if (errno != ENOENT)
        return false;
    std::string other = platform::match_name_ignoring_case(state.pattern_path);
    return other != state.pattern_path && open_text_reader(state.pattern_file, other);
}

}  // namespace

void set_program_prefix(RunState& state, std::string_view program_path)
{
    state.program_prefix = strip_extension(program_path);
}

void store_pattern(RunState& state, const RecordBuffer& entry)
{
    if (state.pattern_count >= max_patterns)
        return;
    PatternList& list = state.patterns;
    int slot = state.pattern_count++;
    list.entries[slot] = entry;
    std::size_t length = entry.length;
    if (length > 0 && entry.bytes[length - 1] == line_feed)
        --length;
    list.matching_length[slot] = length;
    unsigned char head[sizeof(std::uint64_t)] = {};
    unsigned char mask[sizeof(std::uint64_t)] = {};
    for (std::size_t at = 0; at < length && at < sizeof head; ++at) {
        head[at] = entry.bytes[at];
        mask[at] = 0xFF;
    }
    std::memcpy(&list.head[slot], head, sizeof head);
    std::memcpy(&list.head_mask[slot], mask, sizeof mask);
    if (length == 0)
        list.has_empty_entry = true;
    else
        list.first_byte_used[entry.bytes[0]] = true;
}

void read_patterns(RunState& state)
{
    state.pattern_count = 0;
    state.patterns = PatternList{};
    while (read_record(state.pattern_file, state.pattern_line)) {
        if (state.pattern_line.bytes[0] != comment_mark)
            store_pattern(state, state.pattern_line);
    }
}

std::string pattern_file_in_use(std::string_view program_path)
{
    // A packaged program may have a link in its pattern file's place; the
    // file to edit is the one it leads to.
    return platform::resolved_path(platform::match_name_ignoring_case(pattern_path_for(program_path)));
}

bool load_patterns(RunState& state, std::string_view program_path)
{
    set_program_prefix(state, program_path);
    state.pattern_path = state.program_prefix + pattern_extension;
    if (!open_pattern_file(state)) {
        print_open_failure(state.console, state.pattern_path);
        state.exit_status = 1;
        return false;
    }
    read_patterns(state);
    int error = state.pattern_file.error;
    close_text_reader(state.pattern_file);
    if (error != 0) {
        console_print(state.console, read_failure_text, {SystemName{state.pattern_path}, platform::error_text(error)});
        state.exit_status = 1;
        return false;
    }
    return true;
}

}  // namespace teko
