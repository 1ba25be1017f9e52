// Finding and reading the pattern file: one entry a line of any length,
// ';' lines are comments, empty lines are gaps, and a UTF-8 file's entries
// get their CP932 forms too.
#include "filter/patterns.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "filter/file_names.h"
#include "filter/messages.h"
#include "platform/platform.h"
#include "textio/encoding.h"

namespace teko {

namespace {

// Bytes of a pattern line taken at a time; longer lines take several.
constexpr std::size_t pattern_piece_size = 4096;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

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

// Drops a byte-order mark from the start of the file's first piece; true
// when there was one.
bool drop_byte_order_mark(RecordBuffer& piece)
{
    std::string_view start(reinterpret_cast<const char*>(piece.bytes.get()), piece.length);
    if (start.substr(0, byte_order_mark.size()) != byte_order_mark)
        return false;
    piece.length -= byte_order_mark.size();
    std::memmove(piece.bytes.get(), piece.bytes.get() + byte_order_mark.size(), piece.length);
    return true;
}

}  // namespace

void set_program_prefix(RunState& state, std::string_view program_path)
{
    state.program_prefix = strip_extension(program_path);
}

void read_patterns(RunState& state)
{
    state.patterns = PatternList{};
    // Editors of DOS ended a text file with 0x1A.
    state.pattern_file.ends_at_end_mark = true;
    RecordBuffer piece;
    size_record(piece, pattern_piece_size);
    // Whether the file is UTF-8 is known only at its end, so the second
    // forms follow all the entries; the order of entries decides nothing.
    bool byte_order_mark_seen = false;
    bool first = true;
    Utf8Check utf8;
    while (read_record(state.pattern_file, piece)) {
        if (first) {
            first = false;
            byte_order_mark_seen = drop_byte_order_mark(piece);
        }
        // A comment is read to its end too: its bytes count for the UTF-8
        // test like any others.
        bool comment = piece.length > 0 && piece.bytes[0] == comment_mark;
        state.pattern_line.assign(reinterpret_cast<const char*>(piece.bytes.get()), piece.length);
        check_utf8_piece(utf8, piece.bytes.get(), piece.length);
        while (!piece.line_ends && read_line_more(state.pattern_file, piece)) {
            check_utf8_piece(utf8, piece.bytes.get(), piece.length);
            if (!comment)
                state.pattern_line.append(reinterpret_cast<const char*>(piece.bytes.get()), piece.length);
        }
        // The line feed counts too: a character cut by it is no UTF-8.
        if (piece.has_line_feed)
            check_utf8_piece(utf8, &line_feed, 1);
        // An empty line is a gap between groups of entries, not an entry.
        if (!comment && !state.pattern_line.empty())
            add_pattern(state.patterns, state.pattern_line);
    }
    if (byte_order_mark_seen || (!utf8.all_ascii && utf8_check_passed(utf8))) {
        std::string form;
        for (std::size_t entry = 0, entries = state.patterns.entries.size(); entry < entries; ++entry) {
            form.clear();
            const std::string& text = state.patterns.entries[entry];
            if (cp932_form(text, form) && form != text)
                add_pattern(state.patterns, form);
        }
    }
    index_patterns(state.patterns);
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
    state.pattern_path = pattern_path_for(program_path);
    if (!open_pattern_file(state)) {
        console_print(state.console, open_failure_text, {SystemName{state.pattern_path}});
        return false;
    }
    read_patterns(state);
    int error = state.pattern_file.error;
    close_text_reader(state.pattern_file);
    if (error != 0) {
        console_print(state.console, read_failure_text, {SystemName{state.pattern_path}, SystemName{platform::error_text(error)}});
        return false;
    }
    return true;
}

}  // namespace teko
