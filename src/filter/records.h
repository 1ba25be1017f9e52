// The line loop: which lines are deleted, and the report of each.
#pragma once

#include <cstdint>

#include "match/pattern_list.h"
#include "textio/console.h"
#include "textio/report_line.h"
#include "textio/text_reader.h"
#include "textio/text_writer.h"

namespace teko {

// What one pass over a log found.
struct FilterResult {
    std::uint64_t line_count = 0;
    std::uint64_t deleted_count = 0;
    // The log had CRs and not one LF, so it was one line.
    bool carriage_returns_only = false;
};

// Reads `input_file` to its end, writes every kept line to `work_file`
// exactly as it was read, and reports each deleted line on the console.
FilterResult filter_records(TextReader& input_file, TextWriter& work_file, Console& console,
                            const PatternList& patterns);

// True when the line whose first bytes `record` holds begins with an entry.
// The record must hold at least as many bytes as the longest entry, or the
// whole line.
bool match_record(const PatternList& list, const RecordBuffer& record);

// True when the line is empty: nothing but CRs before its line feed.
bool check_follow_blank(const RecordBuffer& record);

// Takes the line's first bytes, up to excerpt_width, from `record`, which
// must outlive the excerpt.
void make_excerpt(const RecordBuffer& record, Excerpt& excerpt);

}  // namespace teko
