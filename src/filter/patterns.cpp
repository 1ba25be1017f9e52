// Finding and reading the pattern file: one entry a line of up to a MiB,
// ';' lines are comments, empty lines are gaps, UTF-16 files are decoded
// (with their byte-order mark or without), and entries in UTF-8 get their
// CP932 forms too.
#include "filter/patterns.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

// The byte-order marks of UTF-16, little-endian (Notepad's "Unicode") and
// big-endian.
constexpr std::string_view utf16_little_endian_mark = "\xFF\xFE";
constexpr std::string_view utf16_big_endian_mark = "\xFE\xFF";

// What ends a text, as 0x1A ends a byte text.
constexpr std::uint32_t end_of_text_character = 0x1A;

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
    if (start.substr(0, utf8_byte_order_mark.size()) != utf8_byte_order_mark)
        return;
    piece.length -= utf8_byte_order_mark.size();
    std::memmove(piece.bytes.get(), piece.bytes.get() + utf8_byte_order_mark.size(), piece.length);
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

// Reads up to `limit` bytes of the open pattern file from `offset` on, as
// they stand, from the file or from the memory the reader serves.
std::string raw_bytes(RunState& state, std::uint64_t offset, std::uint64_t limit)
{
    if (state.pattern_file.fd < 0) {
        std::string_view memory = state.pattern_file.memory;
        return std::string(memory.substr(std::min<std::uint64_t>(offset, memory.size()), limit));
    }
    std::string bytes;
    std::vector<char> block(pattern_piece_size);
    while (bytes.size() < limit) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), limit - bytes.size()));
        long got = platform::read_at(state.pattern_file.fd, offset + bytes.size(), block.data(), want);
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

// The size of the open pattern file; 0 when it cannot be told.
std::uint64_t pattern_file_size(const RunState& state)
{
    if (state.pattern_file.fd < 0)
        return state.pattern_file.memory.size();
    platform::FileIdentity identity;
    return platform::file_identity(state.pattern_file.fd, identity) ? identity.size : 0;
}

enum class Utf16Order { none, little_endian, big_endian };

// The order of a UTF-16 file saved without its byte-order mark, told by its
// first line: every second byte of it NUL, the high byte of each unit, and
// the file of whole units. Notepad and PowerShell write such files; a file
// of bytes in any other encoding has no NUL in its first line.
Utf16Order unmarked_utf16_order(RunState& state)
{
    std::uint64_t size = pattern_file_size(state);
    if (size == 0 || size % 2 != 0)
        return Utf16Order::none;
    bool little = true;
    bool big = true;
    for (std::uint64_t offset = 0; offset < size && (little || big); offset += pattern_piece_size) {
        std::string piece = raw_bytes(state, offset, pattern_piece_size);
        if (piece.empty())
            break;
        for (std::size_t at = 0; at + 1 < piece.size(); at += 2) {
            auto first = static_cast<unsigned char>(piece[at]);
            auto second = static_cast<unsigned char>(piece[at + 1]);
            little = little && second == 0;
            big = big && first == 0;
            // The first line's end, in the order still possible.
            if (little && first == line_feed)
                return Utf16Order::little_endian;
            if (big && second == line_feed)
                return Utf16Order::big_endian;
            if (!little && !big)
                return Utf16Order::none;
        }
    }
    return little ? Utf16Order::little_endian : big ? Utf16Order::big_endian : Utf16Order::none;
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

bool is_comment(std::string_view line)
{
    return !line.empty() && static_cast<unsigned char>(line[0]) == comment_mark;
}

// Reads the UTF-16 text from `offset` (past its byte-order mark, if any) to
// its end or its end mark, a piece at a time, each line in UTF-8 with its
// carriage returns dropped: the same text form as a byte file's. A line
// holding a unit that is no character (half a surrogate pair, a byte left
// over at the file's end) is not taken: its number is noted. So is the text
// after the last line feed of the file when its last byte is a line feed of
// bytes, not of units: lines of another encoding added to the file.
void read_utf16(RunState& state, std::uint64_t offset, bool big_endian, PatternReading& reading,
                std::vector<std::string>& second_forms)
{
    std::string& line = state.pattern_line;
    line.clear();
    std::uint64_t line_number = 1;
    bool broken = false;
    std::uint32_t pending_high = 0;
    bool line_has_units = false;
    unsigned char last_byte = 0;
    auto finish_line = [&] {
        if (pending_high != 0)
            broken = true;
        if (broken && !is_comment(line))
            reading.undecodable_lines.push_back(line_number);
        else
            take_line(state, line, second_forms);
        line.clear();
        broken = false;
        pending_high = 0;
        line_has_units = false;
    };
    // Takes one unit; false once the text has ended, or an entry has grown
    // too long to be taken.
    auto take_unit = [&](std::uint32_t code) {
        line_has_units = true;
        if (code >= 0xDC00 && code <= 0xDFFF && pending_high != 0) {
            code = 0x10000 + ((pending_high - 0xD800) << 10) + (code - 0xDC00);
            pending_high = 0;
        } else {
            if (pending_high != 0) {
                broken = true;
                pending_high = 0;
            }
            if (code >= 0xD800 && code <= 0xDBFF) {
                pending_high = code;
                return true;
            }
            if (code >= 0xDC00 && code <= 0xDFFF) {
                broken = true;
                return true;
            }
        }
        if (code == end_of_text_character)
            return false;
        if (code == line_feed) {
            finish_line();
            ++line_number;
            return true;
        }
        // A comment is read to its end but not kept.
        if (code == carriage_return || (is_comment(line) && line.size() == 1))
            return true;
        append_utf8(line, code);
        if (line.size() > longest_pattern_entry && !is_comment(line)) {
            reading.too_long_line = line_number;
            return false;
        }
        return true;
    };
    for (;;) {
        std::string piece = raw_bytes(state, offset, pattern_piece_size);
        offset += piece.size();
        if (!piece.empty())
            last_byte = static_cast<unsigned char>(piece.back());
        std::size_t at = 0;
        for (; at + 1 < piece.size(); at += 2) {
            auto first = static_cast<unsigned char>(piece[at]);
            auto second = static_cast<unsigned char>(piece[at + 1]);
            if (!take_unit(static_cast<std::uint32_t>(big_endian ? first << 8 | second : second << 8 | first))) {
                if (reading.too_long_line == 0 && line_has_units)
                    finish_line();
                return;
            }
        }
        if (piece.size() < pattern_piece_size) {
            // Pieces are whole units but for the file's last: a byte left
            // over there is half a unit.
            if (at < piece.size()) {
                broken = true;
                line_has_units = true;
            }
            break;
        }
    }
    if (line_has_units && last_byte == line_feed)
        broken = true;
    if (line_has_units)
        finish_line();
}

}  // namespace

PatternReading read_patterns(RunState& state)
{
    PatternReading reading;
    state.patterns = PatternList{};
    state.pattern_second_forms.clear();
    // Editors of DOS ended a text file with 0x1A.
    state.pattern_file.ends_at_end_mark = true;
    // The second forms follow all the entries; the order of entries decides
    // nothing.
    std::vector<std::string> second_forms;
    // The mark is judged on the bytes as they stand: the text reader drops
    // CRs, so its first line could show a mark the file does not begin with.
    std::string start = raw_bytes(state, 0, utf16_little_endian_mark.size());
    Utf16Order order = start == utf16_little_endian_mark ? Utf16Order::little_endian
                       : start == utf16_big_endian_mark  ? Utf16Order::big_endian
                                                         : Utf16Order::none;
    std::uint64_t text_start = order == Utf16Order::none ? 0 : start.size();
    if (order == Utf16Order::none) {
        order = unmarked_utf16_order(state);
        reading.utf16_without_mark = order != Utf16Order::none;
        reading.big_endian = order == Utf16Order::big_endian;
    }
    if (order != Utf16Order::none) {
        // The text reader would take a unit's 0x0D or 0x1A byte for a line's
        // or the file's end, so the file is read as bytes.
        read_utf16(state, text_start, order == Utf16Order::big_endian, reading, second_forms);
    } else {
        RecordBuffer piece;
        size_record(piece, pattern_piece_size);
        std::uint64_t line_number = 0;
        // A NUL has no place in a text of bytes; the file is of another kind.
        auto holds_nul = [&] { return std::memchr(piece.bytes.get(), 0, piece.length) != nullptr; };
        while (read_record(state.pattern_file, piece)) {
            ++line_number;
            if (line_number == 1)
                drop_byte_order_mark(piece);
            // A comment is read to its end but not kept.
            bool comment = piece.length > 0 && piece.bytes[0] == comment_mark;
            state.pattern_line.assign(reinterpret_cast<const char*>(piece.bytes.get()), piece.length);
            for (;;) {
                if (holds_nul()) {
                    reading.nul_byte = true;
                    break;
                }
                if (!comment && state.pattern_line.size() > longest_pattern_entry) {
                    reading.too_long_line = line_number;
                    break;
                }
                if (piece.line_ends || !read_line_more(state.pattern_file, piece))
                    break;
                if (!comment)
                    state.pattern_line.append(reinterpret_cast<const char*>(piece.bytes.get()), piece.length);
            }
            if (reading.nul_byte || reading.too_long_line != 0)
                break;
            take_line(state, state.pattern_line, second_forms);
        }
    }
    // The longest line read would be held for the whole call.
    state.pattern_line.clear();
    state.pattern_line.shrink_to_fit();
    if (reading.nul_byte || reading.too_long_line != 0) {
        state.patterns = PatternList{};
        state.pattern_second_forms.clear();
        return reading;
    }
    for (const std::string& form : second_forms)
        add_pattern(state.patterns, form);
    index_patterns(state.patterns);
    return reading;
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
    PatternReading reading;
    try {
        reading = read_patterns(state);
    } catch (const std::bad_alloc&) {
        state.patterns = PatternList{};
        state.pattern_second_forms.clear();
        return refuse(pattern_file_too_large_text, {SystemName{state.pattern_path}});
    }
    int error = state.pattern_file.error;
    // What a log of the call is compared with, so that the pattern file is
    // never also cleaned as one.
    state.pattern_identity_known = platform::file_identity(state.pattern_file.fd, state.pattern_identity);
    close_text_reader(state.pattern_file);
    if (error != 0)
        return refuse(read_failure_text, {SystemName{state.pattern_path}, SystemName{platform::error_text(error)}});
    if (reading.nul_byte)
        return refuse(pattern_file_nul_text, {SystemName{state.pattern_path}});
    if (reading.too_long_line != 0)
        return refuse(pattern_entry_too_long_text, {SystemName{state.pattern_path}, reading.too_long_line});
    // What makes a file of no use, or takes a line out of it, is said; the
    // call goes on, as it would with the file mended.
    if (reading.utf16_without_mark)
        console_warn(state.console, pattern_file_unmarked_text,
                     {SystemName{state.pattern_path}, reading.big_endian ? "UTF-16BE" : "UTF-16LE"});
    for (std::uint64_t line : reading.undecodable_lines)
        console_warn(state.console, pattern_line_undecodable_text, {SystemName{state.pattern_path}, line});
    if (state.patterns.entries.empty())
        console_warn(state.console, pattern_file_empty_text, {SystemName{state.pattern_path}});
    return true;
}

}  // namespace teko
