// The line loop: which lines are deleted, and the report of each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/run_state.h"

namespace teko {

// A line's first bytes, up to excerpt_width, without its line feed: the
// report's column before it is padded. The bytes stay in the record they
// were taken from.
struct Excerpt {
    const unsigned char* bytes = nullptr;
    std::size_t length = 0;
    bool cut = false;   // the record had more than the excerpt holds
};

// Reads input_file to its end, writes kept lines to work_file, reports each
// deleted one on the console and counts it in deleted_count.
void filter_records(RunState& state);

// True when the line whose first bytes `record` holds begins with an entry.
// The record must hold at least as many bytes as the longest entry, or the
// whole line.
bool match_record(const PatternList& list, const RecordBuffer& record);

// True when the line is empty: a line feed alone.
bool check_follow_blank(const RecordBuffer& record);

// Takes the line's first bytes, up to excerpt_width, from `record`, which
// must outlive the excerpt.
void make_excerpt(const RecordBuffer& record, Excerpt& excerpt);

// Prints the report line of a deleted line, as "%5d: %-70s\n" would; for a
// UTF-8 console the excerpt is shown readably, in 70 terminal columns.
void print_report_line(Console& console, std::uint64_t line_number, const Excerpt& excerpt);

}  // namespace teko
