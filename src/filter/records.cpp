// One pass over the input, one line at a time, deciding each from its first
// bytes and whether the line before it matched; the rest of a line follows
// the decision as it streams through.
#include "filter/records.h"

#include <algorithm>
#include <cstring>

#include "textio/encoding.h"
#include "textio/line_copy.h"
#include "textio/utf8_excerpt.h"

namespace teko {

namespace {

constexpr std::size_t number_width = 5;

}  // namespace

bool match_record(const PatternList& list, const RecordBuffer& record)
{
    const unsigned char* bytes = record.bytes.get();
    return list.has_empty_entry || begins_with_line_start(list.starts, bytes, record.length);
}

bool check_follow_blank(const RecordBuffer& record)
{
    return record.length == 0 && record.has_line_feed;
}

void make_excerpt(const RecordBuffer& record, Excerpt& excerpt)
{
    excerpt.bytes = record.bytes.get();
    excerpt.length = std::min(record.length, excerpt_width);
    // The record holds more than the excerpt whenever the line goes on past
    // it (filter_records gives it room for one byte more).
    excerpt.cut = record.length > excerpt_width;
}

void print_report_line(Console& console, std::uint64_t line_number, const Excerpt& excerpt)
{
    // Built in place in the console's buffer rather than through the general
    // print: when most lines are deleted, this line is the program's main
    // output. Numbers of up to five digits are padded to five; longer ones
    // stand as they are.
    constexpr std::size_t longest =
        sizeof(CountDigits::bytes) + 2 + utf8_excerpt_capacity(excerpt_width) + console_line_end.size();
    if (console.quiet)
        return;
    TextWriter& out = console.out;
    if (out.block_size - out.used < longest)
        flush_text_writer(out);
    unsigned char spare[longest];
    bool in_place = out.block_size - out.used >= longest;
    unsigned char* line = in_place ? out.block.get() + out.used : spare;
    std::size_t width = number_width;
    for (std::uint64_t limit = 100000; width < sizeof(CountDigits::bytes) && line_number >= limit; limit *= 10)
        ++width;
    std::memset(line, ' ', number_width);
    put_count(line_number, reinterpret_cast<char*>(line) + width);
    std::size_t at = width;
    line[at++] = ':';
    line[at++] = ' ';
    unsigned char* field = line + at;
    // ASCII reads the same in both encodings, and is most of what is deleted.
    // The excerpt is tested where it stands, not in the line just built:
    // reading back bytes stored a moment ago in other widths stalls.
    if (console.utf8 && !is_ascii(excerpt.bytes, excerpt.length)) {
        at += utf8_excerpt(excerpt.bytes, excerpt.length, excerpt.cut, excerpt_width, reinterpret_cast<char*>(field));
    } else {
        std::memset(field, ' ', excerpt_width);
        std::memcpy(field, excerpt.bytes, excerpt.length);
        at += excerpt_width;
    }
    std::memcpy(line + at, console_line_end.data(), console_line_end.size());
    at += console_line_end.size();
    if (in_place)
        out.used += at;
    else
        write_bytes(out, spare, at);
}

void filter_records(RunState& state)
{
    state.line_number = 0;
    state.deleted_count = 0;
    state.after_match = false;
    state.delete_current = false;
    const PatternList& list = state.patterns;
    // Enough of each line to compare it with the longest entry and to show
    // its excerpt, and a byte more to tell whether the line goes on past the
    // excerpt: the decision never needs more.
    size_record(state.record, std::max(list.longest, excerpt_width + 1));
    // Lines that begin with no entry are kept without being read one by one,
    // in runs; right after a match an empty line stops the run.
    bool plain_runs = !list.has_empty_entry;
    for (;;) {
        PlainRun run;
        if (plain_runs) {
            run = copy_plain_lines(state.input_file, state.work_file, list.starts, state.after_match, state.record);
            if (run.lines != 0) {
                state.line_number += run.lines;
                state.after_match = false;
            }
        }
        if (!run.line_taken && !read_record(state.input_file, state.record))
            break;
        ++state.line_number;
        if (state.after_match && check_follow_blank(state.record)) {
            state.delete_current = true;
            state.after_match = false;
        } else {
            // A run that stopped at this line has tried the entries already.
            state.delete_current = state.after_match = run.stopped_at_start || match_record(list, state.record);
        }
        if (!state.delete_current) {
            write_record(state.work_file, state.record);
            copy_rest_of_line(state.input_file, state.work_file);
        } else {
            Excerpt excerpt;
            make_excerpt(state.record, excerpt);
            print_report_line(state.console, state.line_number, excerpt);
            ++state.deleted_count;
            skip_rest_of_line(state.input_file);
        }
    }
}

}  // namespace teko
