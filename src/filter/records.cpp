// One pass over the input, one line at a time, deciding each from its first
// bytes and whether the line before it matched; the rest of a line follows
// the decision as it streams through. Matching sees a line without its CRs,
// so a CR LF log and an LF log are cleaned alike, while every kept line is
// written as it came.
#include "filter/records.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "textio/encoding.h"
#include "textio/line_copy.h"

namespace teko {

namespace {

// The deletion rule, the one place it is written: the empty line right after
// a line that matched goes, and so does every line that begins with an
// entry. `after_match` carries from one line to the next; `matches` is asked
// only when the answer depends on it. Returns whether the line goes.
template <class Matches>
bool decide_line(bool& after_match, bool empty, Matches&& matches)
{
    if (after_match && empty) {
        after_match = false;
        return true;
    }
    after_match = matches();
    return after_match;
}

// In the Shift_JIS of code page 932 no character begins with 0xEF, so in a
// log the UTF-8 byte-order mark is never text.
constexpr std::size_t byte_order_mark_size = utf8_byte_order_mark.size();

void take_excerpt(const unsigned char* text, std::size_t length, Excerpt& excerpt)
{
    excerpt.bytes = text;
    excerpt.length = std::min(length, excerpt_width);
    excerpt.cut = length > excerpt_width;
}

// The bytes of the byte-order mark that the first line's `record` begins
// with, as the input's first bytes: all of them, or 0 when there is none.
std::size_t byte_order_mark_length(const RecordBuffer& record)
{
    if (record.length < byte_order_mark_size ||
        std::memcmp(record.bytes.get(), utf8_byte_order_mark.data(), byte_order_mark_size) != 0)
        return 0;
    // A CR among its bytes: the line did not begin with the mark.
    if (record.return_runs > 0 && record.returns[0].position < byte_order_mark_size)
        return 0;
    return byte_order_mark_size;
}

}  // namespace

bool match_record(const PatternList& list, const RecordBuffer& record)
{
    return begins_with_entry(list, record.bytes.get(), record.length);
}

bool check_follow_blank(const RecordBuffer& record)
{
    return record.length == 0 && record.has_line_feed;
}

void make_excerpt(const RecordBuffer& record, Excerpt& excerpt)
{
    // The record holds more than the excerpt whenever the line goes on past
    // it (filter_records gives it room for one byte more).
    take_excerpt(record.bytes.get(), record.length, excerpt);
}

FilterResult filter_records(TextReader& input_file, TextWriter& work_file, Console& console,
                            const PatternList& patterns)
{
    std::uint64_t line_number = 0;
    std::uint64_t deleted_count = 0;
    bool after_match = false;
    bool delete_current = false;
    // Enough of each line to compare it with the longest entry and to show
    // its excerpt, and a byte more to tell whether the line goes on past the
    // excerpt: the decision never needs more.
    // A byte-order mark more on the first line.
    RecordBuffer record;
    size_record(record, std::max(patterns.longest, excerpt_width + 1) + byte_order_mark_size);
    auto report = [&](const Excerpt& excerpt) {
        print_report_line(console, line_number, excerpt);
        ++deleted_count;
    };
    // The first line the slow way, where a byte-order mark before it is left
    // out of its text and its excerpt, and is kept in the work file whatever
    // becomes of the line; no later line has to ask.
    if (read_record(input_file, record)) {
        ++line_number;
        std::size_t mark = byte_order_mark_length(record);
        const unsigned char* text = record.bytes.get() + mark;
        std::size_t length = record.length - mark;
        if (!decide_line(after_match, false, [&] { return begins_with_entry(patterns, text, length); })) {
            write_record(work_file, record);
            copy_rest_of_line(input_file, work_file);
        } else {
            write_bytes(work_file, utf8_byte_order_mark.data(), mark);
            Excerpt excerpt;
            take_excerpt(text, length, excerpt);
            report(excerpt);
            skip_rest_of_line(input_file);
        }
    }
    // The first bytes of a line as read that may begin one with an entry:
    // those of entries, and a CR, which matching passes over.
    bool may_begin[256];
    std::copy(std::begin(patterns.starts.first_byte), std::end(patterns.starts.first_byte), may_begin);
    may_begin[carriage_return] = true;
    // Lines the block holds whole are decided where they stand, when their
    // CRs, if any, stand only at their end or past the bytes matching looks
    // at (the longest entry's, and at least the first); every other line is
    // taken into the record.
    const std::size_t matched_bytes = std::max<std::size_t>(patterns.longest, 1);
    auto decide_in_block = [&](const unsigned char* line, std::size_t length) {
        // Not empty, and its first byte begins no entry: kept.
        if (length > 0 && !may_begin[line[0]]) {
            ++line_number;
            after_match = false;
            return LineFate::keep;
        }
        // Most lines that share a first byte with an entry are told apart by
        // their first four, which are their text's when they hold no CR (a
        // thousand entries counted 7% more instructions without this test).
        // A few entries are compared whole at once, which the test would only
        // delay: with it, the log with every other line a prompt counted 11%
        // more instructions.
        if (patterns.starts.few == 0 && length >= 4 && line[0] != carriage_return && line[1] != carriage_return &&
            line[2] != carriage_return && line[3] != carriage_return && !may_begin_with_entry(patterns, line, length)) {
            ++line_number;
            after_match = false;
            return LineFate::keep;
        }
        std::size_t text = length;
        if (length == 0 || has_carriage_return(line, std::min(length, matched_bytes))) {
            // The CRs at the end are no part of the text; any other CR among
            // the bytes matching looks at sends the line the slow way.
            while (text > 0 && line[text - 1] == carriage_return)
                --text;
            if (has_carriage_return(line, std::min(text, matched_bytes)))
                return LineFate::take_slow;
        }
        ++line_number;
        if (!decide_line(after_match, text == 0, [&] { return begins_with_entry(patterns, line, text); }))
            return LineFate::keep;
        while (text > 0 && line[text - 1] == carriage_return)
            --text;
        Excerpt excerpt;
        if (has_carriage_return(line, std::min(text, excerpt_width + 1))) {
            // CRs among the bytes the report shows: they are left out in a
            // copy, in the record, which holds nothing now.
            std::size_t shown = 0;
            for (std::size_t at = 0; at < text && shown <= excerpt_width; ++at)
                if (line[at] != carriage_return)
                    record.bytes[shown++] = line[at];
            take_excerpt(record.bytes.get(), shown, excerpt);
        } else {
            take_excerpt(line, text, excerpt);
        }
        report(excerpt);
        return LineFate::drop;
    };
    // An empty entry matches every line, which the first-byte test cannot
    // tell.
    bool runs = !patterns.has_empty_entry;
    for (;;) {
        if (runs)
            pass_whole_lines(input_file, work_file, decide_in_block);
        if (!read_record(input_file, record))
            break;
        ++line_number;
        delete_current = decide_line(after_match, check_follow_blank(record),
                                     [&] { return match_record(patterns, record); });
        if (!delete_current) {
            write_record(work_file, record);
            copy_rest_of_line(input_file, work_file);
        } else {
            Excerpt excerpt;
            make_excerpt(record, excerpt);
            report(excerpt);
            skip_rest_of_line(input_file);
        }
    }
    return {line_number, deleted_count, has_carriage_returns_only(input_file)};
}

}  // namespace teko
