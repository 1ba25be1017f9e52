// One pass over the input, one record at a time, deciding each from the
// record itself and whether the record before it matched.
#include "filter/records.h"

#include <charconv>
#include <cstring>

#include "textio/encoding.h"
#include "textio/utf8_excerpt.h"

namespace teko {

namespace {

constexpr std::size_t number_width = 5;

}  // namespace

void match_record(RunState& state)
{
    state.delete_current = false;
    const PatternList& list = state.patterns;
    const RecordBuffer& record = state.record;
    // Most records are decided here, by their first byte alone.
    if (state.pattern_count == 0 || (!list.has_empty_entry && !list.first_byte_used[record.bytes[0]]))
        return;
    // The first 8 bytes are compared as one word: the buffer always has them,
    // and the length test keeps bytes past the record out of it.
    std::uint64_t word;
    std::memcpy(&word, record.bytes, sizeof word);
    for (int slot = 0; slot < state.pattern_count; ++slot) {
        std::size_t length = list.matching_length[slot];
        if (length <= record.length && (word & list.head_mask[slot]) == list.head[slot] &&
            (length <= sizeof word ||
             std::memcmp(record.bytes + sizeof word, list.entries[slot].bytes + sizeof word, length - sizeof word) == 0)) {
            state.delete_current = true;
            state.after_match = true;
            return;
        }
    }
}

void check_follow_blank(RunState& state)
{
    state.after_match = false;
    state.delete_current = state.record.length > 0 && state.record.bytes[0] == line_feed;
}

void make_excerpt(const RecordBuffer& record, std::size_t start, std::size_t width, Excerpt& excerpt)
{
    if (width > excerpt_width)
        width = excerpt_width;
    std::memset(excerpt.bytes, ' ', sizeof excerpt.bytes);
    excerpt.length = 0;
    excerpt.cut = false;
    std::size_t at = start > 0 ? start - 1 : 0;
    // Runs between line feeds are copied whole; in a record read from a file
    // the only line feed is its last byte.
    while (at < record.length) {
        const void* found = std::memchr(record.bytes + at, line_feed, record.length - at);
        std::size_t run = found ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - record.bytes) - at
                                : record.length - at;
        std::size_t room = width - excerpt.length;
        if (run > room) {
            std::memcpy(excerpt.bytes + excerpt.length, record.bytes + at, room);
            excerpt.length = width;
            excerpt.cut = true;
            return;
        }
        std::memcpy(excerpt.bytes + excerpt.length, record.bytes + at, run);
        excerpt.length += run;
        at += run + 1;
    }
}

void print_report_line(Console& console, std::uint64_t line_number, const Excerpt& excerpt)
{
    // Built in place rather than through the general print: when most lines
    // are deleted, this line is the program's main output. Numbers of up to
    // five digits are padded to five; longer ones stand as they are.
    char line[32 + utf8_excerpt_capacity(excerpt_width)];
    std::size_t at = number_width;
    if (line_number < 100000) {
        std::memset(line, ' ', number_width);
        std::size_t digit = number_width;
        do {
            line[--digit] = static_cast<char>('0' + line_number % 10);
            line_number /= 10;
        } while (line_number != 0);
    } else {
        at = static_cast<std::size_t>(std::to_chars(line, line + 24, line_number).ptr - line);
    }
    line[at++] = ':';
    line[at++] = ' ';
    // ASCII reads the same in both encodings, and is most of what is deleted.
    // The whole field is tested: past the excerpt it holds spaces, and a
    // fixed length lets the test run as a few words without a loop.
    if (console.utf8 && !is_ascii(excerpt.bytes, excerpt_width)) {
        at += utf8_excerpt(excerpt.bytes, excerpt.length, excerpt.cut, excerpt_width, line + at);
    } else {
        std::memcpy(line + at, excerpt.bytes, excerpt_width);
        at += excerpt_width;
    }
    line[at++] = static_cast<char>(carriage_return);
    line[at++] = static_cast<char>(line_feed);
    write_bytes(console.out, line, at);
}

void filter_records(RunState& state)
{
    state.line_number = 0;
    state.deleted_count = 0;
    state.after_match = false;
    state.delete_current = false;
    Excerpt excerpt;
    // Kept records are written straight from the input's block where they
    // can be, so the work file must copy its run out before each refill.
    state.input_file.raw_run_writer = &state.work_file;
    // Records that begin with a byte no entry begins with are kept without
    // being read one by one, in runs. Right after a match a blank record
    // must stop the run: as a raw line its first byte is the CR.
    const PatternList& list = state.patterns;
    bool skip_plain = !list.has_empty_entry;
    bool stops_after_match[256];
    std::memcpy(stops_after_match, list.first_byte_used, sizeof stops_after_match);
    stops_after_match[carriage_return] = true;
    for (;;) {
        if (skip_plain) {
            PlainRun run = take_plain_records(state.input_file,
                                              state.after_match ? stops_after_match : list.first_byte_used);
            if (run.records != 0) {
                write_raw_run(state.work_file, run.bytes, run.length);
                state.line_number += run.records;
                state.after_match = false;
            }
        }
        if (!read_record(state.input_file, state.record))
            break;
        ++state.line_number;
        if (!state.after_match) {
            match_record(state);
        } else {
            check_follow_blank(state);
            if (!state.delete_current)
                match_record(state);
        }
        if (!state.delete_current) {
            write_record(state.work_file, state.record);
        } else {
            make_excerpt(state.record, 1, excerpt_width, excerpt);
            print_report_line(state.console, state.line_number, excerpt);
            ++state.deleted_count;
        }
    }
    end_raw_run(state.work_file);
    state.input_file.raw_run_writer = nullptr;
}

}  // namespace teko
