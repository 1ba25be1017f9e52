// Finding and reading the pattern file: one entry a line, ';' lines are
// comments, entries past the fiftieth are read and ignored.
#include "filter/patterns.h"

#include <cerrno>
#include <cstring>

#include "filter/file_names.h"
#include "filter/messages.h"
#include "platform/platform.h"
#include "textio/encoding.h"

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

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

void put_entry(PatternList& list, int slot, const RecordBuffer& entry)
{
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

// Drops a byte-order mark from the start of the file's first record; true
// when there was one.
bool drop_byte_order_mark(RecordBuffer& record)
{
    std::string_view start(reinterpret_cast<const char*>(record.bytes), record.length);
    if (start.substr(0, byte_order_mark.size()) != byte_order_mark)
        return false;
    record.length -= byte_order_mark.size();
    std::memmove(record.bytes, record.bytes + byte_order_mark.size(), record.length);
    return true;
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
    put_entry(state.patterns, state.pattern_count++, entry);
}

void store_cp932_form(RunState& state, const RecordBuffer& entry)
{
    std::size_t length = entry.length;
    if (length > 0 && entry.bytes[length - 1] == line_feed)
        --length;
    std::string_view text(reinterpret_cast<const char*>(entry.bytes), length);
    std::string form;
    if (state.pattern_count >= pattern_slots || !cp932_form(text, form) || form == text)
        return;
    RecordBuffer second;
    std::memcpy(second.bytes, form.data(), form.size());
    second.length = form.size();
    put_entry(state.patterns, state.pattern_count++, second);
}

void read_patterns(RunState& state)
{
    state.pattern_count = 0;
    state.patterns = PatternList{};
    // Whether the file is UTF-8 is known only at its end, so the second
    // forms follow all the entries; the order of entries decides nothing.
    bool byte_order_mark_seen = false;
    bool first = true;
    Utf8Check utf8;
    while (read_record(state.pattern_file, state.pattern_line)) {
        if (first) {
            first = false;
            byte_order_mark_seen = drop_byte_order_mark(state.pattern_line);
            // A file that is only the mark has no line at all.
            if (state.pattern_line.length == 0)
                continue;
        }
        check_utf8_piece(utf8, state.pattern_line.bytes, state.pattern_line.length);
        if (state.pattern_line.bytes[0] != comment_mark)
            store_pattern(state, state.pattern_line);
    }
    if (!byte_order_mark_seen && (utf8.all_ascii || !utf8_check_passed(utf8)))
        return;
    for (int slot = 0, entries = state.pattern_count; slot < entries; ++slot)
        store_cp932_form(state, state.patterns.entries[slot]);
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
