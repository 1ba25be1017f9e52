// Finding and reading the pattern file: one entry a line of any length,
// ';' lines are comments, empty lines are gaps, UTF-16 files are decoded,
// and entries in UTF-8 get their CP932 forms too.
#include "filter/patterns.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "filter/file_names.h"
#include "filter/messages.h"
#include "textio/line_breaks.h"
#include "platform/platform.h"
#include "textio/encoding.h"

namespace teko {

namespace {

// Bytes of a pattern line taken at a time; longer lines take several.
constexpr std::size_t pattern_piece_size = 4096;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The byte-order marks of UTF-16, little-endian (Notepad's "Unicode") and
// big-endian.
constexpr std::string_view utf16_little_endian_mark = "\xFF\xFE";
constexpr std::string_view utf16_big_endian_mark = "\xFE\xFF";

// What ends a text, as 0x1A ends a byte text.
constexpr std::uint32_t end_of_text_character = 0x1A;

// What stands for a UTF-16 unit that is half a pair with no other half.
constexpr std::uint32_t replacement_character = 0xFFFD;

// Opens pattern_path, or the name in its directory that differs from it only
// in case, since the help screen tells users to create TEKO.CFG.
bool open_pattern_file(RunState& state, bool ignoring_case)
{
    if (open_text_reader(state.pattern_file, state.pattern_path))
        return true;
    if (errno != ENOENT || !ignoring_case)
        return false;
    std::string other = platform::match_name_ignoring_case(state.pattern_path);
    if (other == state.pattern_path) {
        errno = ENOENT;
        return false;
    }
    return open_text_reader(state.pattern_file, other);
}

// Drops a byte-order mark from the start of the file's first piece.
void drop_byte_order_mark(RecordBuffer& piece)
{
    std::string_view start(reinterpret_cast<const char*>(piece.bytes.get()), piece.length);
    if (start.substr(0, byte_order_mark.size()) != byte_order_mark)
        return;
    piece.length -= byte_order_mark.size();
    std::memmove(piece.bytes.get(), piece.bytes.get() + byte_order_mark.size(), piece.length);
}

void append_utf8(std::string& text, std::uint32_t code)
{
    if (code < 0x80) {
        text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        text.push_back(static_cast<char>(0xC0 | code >> 6));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | code >> 12));
        text.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | code >> 18));
        text.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The UTF-16 text `bytes` (its byte-order mark gone) in UTF-8, up to its end
// mark, carriage returns dropped: the same text form as a byte file's.
std::string utf16_to_utf8(std::string_view bytes, bool big_endian)
{
    std::string text;
    auto unit_at = [&](std::size_t at) {
        auto first = static_cast<unsigned char>(bytes[at]);
        auto second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<std::uint32_t>(big_endian ? first << 8 | second : second << 8 | first);
    };
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        std::uint32_t code = unit_at(at);
        if (code >= 0xD800 && code <= 0xDBFF && at + 3 < bytes.size()) {
            std::uint32_t low = unit_at(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        if (code >= 0xD800 && code <= 0xDFFF)
            code = replacement_character;
        if (code == end_of_text_character)
            break;
        if (code != carriage_return)
            append_utf8(text, code);
    }
    return text;
}

// Reads the rest of the open pattern file from `offset` on, as bytes.
std::string raw_rest(RunState& state, std::uint64_t offset)
{
    std::string bytes;
    std::vector<char> block(pattern_piece_size);
    for (;;) {
        long got = platform::read_at(state.pattern_file.fd, offset + bytes.size(), block.data(), block.size());
        if (got < 0) {
            state.pattern_file.error = static_cast<int>(-got);
            break;
        }
        if (got == 0)
            break;
        bytes.append(block.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

// Takes one line of the file as an entry, unless it is a comment or a gap.
// A line that is UTF-8 beyond ASCII also gets its CP932 form; which lines
// got one is kept, to be shown by a dry run.
void take_line(RunState& state, std::string_view line, std::vector<std::string>& second_forms)
{
    if (line.empty() || static_cast<unsigned char>(line[0]) == comment_mark)
        return;
    add_pattern(state.patterns, line);
    if (is_ascii(reinterpret_cast<const unsigned char*>(line.data()), line.size()) || !is_utf8(line))
        return;
    std::string form;
    if (!cp932_form(line, form) || form == line)
        return;
    second_forms.push_back(std::move(form));
    state.pattern_second_forms.emplace_back(line);
}

}  // namespace

void read_patterns(RunState& state)
{
    state.patterns = PatternList{};
    state.pattern_second_forms.clear();
    // Editors of DOS ended a text file with 0x1A.
    state.pattern_file.ends_at_end_mark = true;
    // The second forms follow all the entries; the order of entries decides
    // nothing.
    std::vector<std::string> second_forms;
    RecordBuffer piece;
    size_record(piece, pattern_piece_size);
    bool first = true;
    while (read_record(state.pattern_file, piece)) {
        if (first) {
            first = false;
            std::string_view start(reinterpret_cast<const char*>(piece.bytes.get()), std::min<std::size_t>(piece.length, 2));
            if (start == utf16_little_endian_mark || start == utf16_big_endian_mark) {
                // The text reader would take a unit's 0x0D or 0x1A byte for a
                // line's or the file's end, so the file is read as bytes.
                std::string text = utf16_to_utf8(raw_rest(state, 2), start == utf16_big_endian_mark);
                std::string_view rest = text;
                while (!rest.empty()) {
                    std::size_t end = rest.find('\n');
                    take_line(state, rest.substr(0, end), second_forms);
                    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
                }
                break;
            }
            drop_byte_order_mark(piece);
        }
        // A comment is read to its end but not kept.
        bool comment = piece.length > 0 && piece.bytes[0] == comment_mark;
        state.pattern_line.assign(reinterpret_cast<const char*>(piece.bytes.get()), piece.length);
        while (!piece.line_ends && read_line_more(state.pattern_file, piece))
            if (!comment)
                state.pattern_line.append(reinterpret_cast<const char*>(piece.bytes.get()), piece.length);
        take_line(state, state.pattern_line, second_forms);
    }
    for (const std::string& form : second_forms)
        add_pattern(state.patterns, form);
    index_patterns(state.patterns);
}

PatternPlace choose_pattern_file(const std::string* given, std::string_view program_path)
{
    if (given != nullptr)
        return {*given, false, false};
    std::string own = platform::user_pattern_file();
    platform::FileIdentity found;
    if (!own.empty() && platform::path_identity(own.c_str(), found))
        return {own, true, false};
    return {pattern_path_for(program_path), false, true};
}

std::string pattern_file_in_use(std::string_view program_path)
{
    // A packaged program may have a link in its pattern file's place; the
    // file to edit is the one it leads to.
    return platform::resolved_path(platform::match_name_ignoring_case(pattern_path_for(program_path)));
}

bool load_patterns(RunState& state, std::string_view program_path)
{
    return load_pattern_file(state, {pattern_path_for(program_path), false, true});
}

bool load_pattern_file(RunState& state, const PatternPlace& place)
{
    state.pattern_path = place.path;
    auto refuse = [&](std::string_view text, std::initializer_list<FormatArgument> arguments) {
        close_text_reader(state.pattern_file);
        console_warn(state.console, text, arguments);
        return false;
    };
    if (place.unknown)
        return refuse(open_failure_reason_text, {SystemName{state.pattern_path}, SystemName{platform::error_text(ENOENT)}});
    if (!open_pattern_file(state, place.beside_program))
        return refuse(open_failure_reason_text, {SystemName{state.pattern_path}, SystemName{platform::error_text(errno)}});
    // Another user's settings must never apply (sudo keeps HOME), nor ones
    // that someone else could have written into.
    if (place.per_user) {
        platform::Ownership ownership = platform::ownership_of(state.pattern_file.fd);
        if (ownership == platform::Ownership::other_owner)
            return refuse(pattern_file_not_own_text, {SystemName{state.pattern_path}});
        if (ownership == platform::Ownership::writable_by_others)
            return refuse(pattern_file_open_to_others_text, {SystemName{state.pattern_path}});
    }
    try {
        read_patterns(state);
    } catch (const std::bad_alloc&) {
        state.patterns = PatternList{};
        state.pattern_second_forms.clear();
        return refuse(pattern_file_too_large_text, {SystemName{state.pattern_path}});
    }
    int error = state.pattern_file.error;
    close_text_reader(state.pattern_file);
    if (error != 0)
        return refuse(read_failure_text, {SystemName{state.pattern_path}, SystemName{platform::error_text(error)}});
    return true;
}

}  // namespace teko
