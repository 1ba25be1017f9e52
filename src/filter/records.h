// The record loop: which records are deleted, and the report of each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/run_state.h"

namespace teko {

// Up to excerpt_width bytes of a record, without its line feed. make_excerpt
// leaves spaces after `length`, so the field is the padded column as it stands.
struct Excerpt {
    unsigned char bytes[excerpt_width] = {};
    std::size_t length = 0;
    bool cut = false;   // the record had more than the excerpt holds
};

// Reads input_file to its end, writes kept records to work_file, reports each
// deleted one on the console and counts it in deleted_count.
void filter_records(RunState& state);

// Sets delete_current when the record begins with an entry's matching text,
// and then after_match as well.
void match_record(RunState& state);

// For the record after a matched one: clears after_match and sets
// delete_current exactly when the record is blank.
void check_follow_blank(RunState& state);

// Copies the record from byte `start` (counted from 1) into `excerpt`,
// leaving out line feeds, until `width` bytes are copied or the record ends.
void make_excerpt(const RecordBuffer& record, std::size_t start, std::size_t width, Excerpt& excerpt);

// Prints the report line of a deleted record, as "%5d: %-70s\n" would; for a
// UTF-8 console the excerpt is shown readably, in 70 terminal columns.
void print_report_line(Console& console, std::uint64_t line_number, const Excerpt& excerpt);

}  // namespace teko
