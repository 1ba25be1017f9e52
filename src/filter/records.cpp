// One pass over the input, one line at a time, deciding each from its first
// bytes and whether the line before it matched; the rest of a line follows
// the decision as it streams through. Matching sees a line without its CRs,
// so a CR LF log and an LF log are cleaned alike, while every kept line is
// written as it came.
#include "filter/records.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "textio/line_copy.h"

namespace teko {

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
    excerpt.bytes = record.bytes.get();
    excerpt.length = std::min(record.length, excerpt_width);
    // The record holds more than the excerpt whenever the line goes on past
    // it (filter_records gives it room for one byte more).
    excerpt.cut = record.length > excerpt_width;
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
    RecordBuffer record;
    size_record(record, std::max(patterns.longest, excerpt_width + 1));
    // The first bytes after which a line as read may still begin with an
    // entry: those of entries, and a CR, which matching passes over.
    bool may_begin[256];
    std::copy(std::begin(patterns.starts.first_byte), std::end(patterns.starts.first_byte), may_begin);
    may_begin[carriage_return] = true;
    // Lines that are plainly kept go in runs, straight from the reader's
    // block; every other line is taken into the record and decided below.
    // An empty entry keeps no line, so then there are no runs.
    bool runs = !patterns.has_empty_entry;
    for (;;) {
        bool begun = false;
        if (runs) {
            // Plainly kept: not the empty line right after a match, and
            // beginning with no entry. A CR among the bytes an entry would
            // cover leaves the question to the record.
            bool empty_goes = after_match;
            KeptRun run = copy_kept_lines(
                input_file, work_file, record, [&](const unsigned char* line, std::size_t length) {
                    if (length == 0)
                        return !std::exchange(empty_goes, false);
                    empty_goes = false;
                    if (!may_begin[line[0]])
                        return true;
                    if (line[0] == carriage_return ||
                        std::memchr(line, carriage_return, std::min(length, patterns.longest)) != nullptr)
                        return false;
                    return !begins_with_line_start(patterns.starts, line, length);
                });
            if (run.lines != 0) {
                line_number += run.lines;
                after_match = false;
            }
            begun = run.line_begun;
        }
        if (!begun && !read_record(input_file, record))
            break;
        ++line_number;
        if (after_match && check_follow_blank(record)) {
            delete_current = true;
            after_match = false;
        } else {
            delete_current = after_match = match_record(patterns, record);
        }
        if (!delete_current) {
            write_record(work_file, record);
            copy_rest_of_line(input_file, work_file);
        } else {
            Excerpt excerpt;
            make_excerpt(record, excerpt);
            print_report_line(console, line_number, excerpt);
            ++deleted_count;
            skip_rest_of_line(input_file);
        }
    }
    return {line_number, deleted_count, has_carriage_returns_only(input_file)};
}

}  // namespace teko
