// Finding and reading the pattern file: one entry a line of any length,
// ';' lines are comments, empty lines are gaps.
#include "filter/patterns.h"

#include <algorithm>
#include <cerrno>

#include "filter/file_names.h"
#include "filter/messages.h"
#include "platform/platform.h"

namespace teko {

namespace {

// Bytes of a pattern line taken at a time; longer lines take several.
constexpr std::size_t pattern_piece_size = 4096;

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

void add_pattern(PatternList& list, std::string_view text, bool index)
{
    list.entries.emplace_back(text);
    if (text.empty()) {
        list.has_empty_entry = true;
        return;
    }
    list.longest = std::max(list.longest, text.size());
    add_line_start(list.starts, text, index);
}

void index_patterns(PatternList& list)
{
    index_line_starts(list.starts);
}

void read_patterns(RunState& state)
{
    state.patterns = PatternList{};
    RecordBuffer piece;
    size_record(piece, pattern_piece_size);
    while (read_record(state.pattern_file, piece)) {
        // The rest of a comment is passed over with it by the next read.
        if (piece.length > 0 && piece.bytes[0] == comment_mark)
            continue;
        state.pattern_line.assign(reinterpret_cast<const char*>(piece.bytes.get()), piece.length);
        while (!piece.line_ends && read_line_more(state.pattern_file, piece))
            state.pattern_line.append(reinterpret_cast<const char*>(piece.bytes.get()), piece.length);
        // An empty line is a gap between groups of entries, not an entry.
        if (!state.pattern_line.empty())
            add_pattern(state.patterns, state.pattern_line, false);
    }
    index_patterns(state.patterns);
}

bool load_patterns(RunState& state, std::string_view program_path)
{
    set_program_prefix(state, program_path);
    state.pattern_path = state.program_prefix + pattern_extension;
    if (!open_pattern_file(state)) {
        console_print(state.console, open_failure_text, {SystemName{state.pattern_path}});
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
