// One pass over the input, one record at a time, deciding each from the
// record itself and whether the record before it matched.
#include "filter/records.h"

#include <cstring>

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
    for (int slot = 0; slot < state.pattern_count; ++slot) {
        std::size_t length = list.matching_length[slot];
        if (length <= record.length && std::memcmp(record.bytes, list.entries[slot].bytes, length) == 0) {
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
    excerpt.length = 0;
    for (std::size_t at = start > 0 ? start - 1 : 0; at < record.length && excerpt.length < width; ++at)
        if (record.bytes[at] != line_feed)
            excerpt.bytes[excerpt.length++] = record.bytes[at];
}

void print_report_line(Console& console, std::uint64_t line_number, const Excerpt& excerpt)
{
    // Built in place rather than through the general print: when most lines
    // are deleted, this line is the program's main output.
    unsigned char line[32 + excerpt_width];
    unsigned char digits[24];
    std::size_t count = 0;
    do {
        digits[sizeof digits - ++count] = static_cast<unsigned char>('0' + line_number % 10);
        line_number /= 10;
    } while (line_number != 0);
    std::size_t at = 0;
    for (; at + count < number_width; ++at)
        line[at] = ' ';
    std::memcpy(line + at, digits + sizeof digits - count, count);
    at += count;
    line[at++] = ':';
    line[at++] = ' ';
    std::memcpy(line + at, excerpt.bytes, excerpt.length);
    std::memset(line + at + excerpt.length, ' ', excerpt_width - excerpt.length);
    at += excerpt_width;
    line[at++] = carriage_return;
    line[at++] = line_feed;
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
    // Records whose first byte no entry begins with are kept unread, in runs,
    // as long as no record before them matched.
    const PatternList& list = state.patterns;
    bool skip_plain = !list.has_empty_entry;
    for (;;) {
        if (skip_plain && !state.after_match) {
            PlainRun run = take_plain_records(state.input_file, list.first_byte_used);
            if (run.records != 0) {
                write_raw_run(state.work_file, run.bytes, run.length);
                state.line_number += run.records;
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
