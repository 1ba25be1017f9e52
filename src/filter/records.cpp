// One pass over the input, one line at a time, deciding each from its first
// bytes and whether the line before it matched; the rest of a line follows
// the decision as it streams through.
#include "filter/records.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace teko {

namespace {

constexpr std::size_t number_width = 5;

}  // namespace

bool match_record(const PatternList& list, const RecordBuffer& record)
{
    if (list.has_empty_entry)
        return true;
    if (list.sorted.empty() || record.length == 0)
        return false;
    // Most lines are decided by their first two bytes; a one-byte line can
    // only match a one-byte entry, which marks every second byte.
    const unsigned char* bytes = record.bytes.get();
    if (!has_line_start(list.starts, bytes[0], record.length > 1 ? bytes[1] : 0))
        return false;
    std::string_view line(reinterpret_cast<const char*>(bytes), record.length);
    auto sorts_after = [&list](std::string_view value, std::size_t entry) {
        return value < std::string_view(list.entries[entry]);
    };
    auto after = std::upper_bound(list.sorted.begin(), list.sorted.end(), line, sorts_after);
    return after != list.sorted.begin() && line.starts_with(list.entries[*(after - 1)]);
}

bool check_follow_blank(const RecordBuffer& record)
{
    return record.length == 0 && record.has_line_feed;
}

void make_excerpt(const RecordBuffer& record, Excerpt& excerpt)
{
    excerpt.length = std::min(record.length, excerpt_width);
    std::memcpy(excerpt.bytes, record.bytes.get(), excerpt.length);
    std::memset(excerpt.bytes + excerpt.length, ' ', excerpt_width - excerpt.length);
}

void print_report_line(Console& console, std::uint64_t line_number, const Excerpt& excerpt)
{
    // Built in place rather than through the general print: when most lines
    // are deleted, this line is the program's main output. Numbers of up to
    // five digits are padded to five; longer ones stand as they are.
    CountDigits digits;
    std::string_view number = format_count(line_number, digits);
    char line[sizeof digits.bytes + 4 + excerpt_width];
    std::size_t padding = number.size() < number_width ? number_width - number.size() : 0;
    std::memset(line, ' ', padding);
    std::memcpy(line + padding, number.data(), number.size());
    std::size_t at = padding + number.size();
    line[at++] = ':';
    line[at++] = ' ';
    std::memcpy(line + at, excerpt.bytes, excerpt_width);
    at += excerpt_width;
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
    const PatternList& list = state.patterns;
    // Enough of each line to compare it with the longest entry and to show
    // its excerpt: the decision never needs more.
    size_record(state.record, std::max(list.longest, excerpt_width));
    // Lines whose first two bytes begin no entry are kept without being read
    // one by one, in runs; right after a match an empty line stops the run.
    bool plain_runs = !list.has_empty_entry;
    Excerpt excerpt;
    for (;;) {
        if (plain_runs) {
            std::uint64_t lines = copy_plain_lines(state.input_file, state.work_file, list.starts, state.after_match);
            if (lines != 0) {
                state.line_number += lines;
                state.after_match = false;
            }
        }
        if (!read_record(state.input_file, state.record))
            break;
        ++state.line_number;
        if (state.after_match && check_follow_blank(state.record)) {
            state.delete_current = true;
            state.after_match = false;
        } else {
            state.delete_current = state.after_match = match_record(list, state.record);
        }
        if (!state.delete_current) {
            write_record(state.work_file, state.record);
            copy_rest_of_line(state.input_file, state.work_file);
        } else {
            make_excerpt(state.record, excerpt);
            print_report_line(state.console, state.line_number, excerpt);
            ++state.deleted_count;
            skip_rest_of_line(state.input_file);
        }
    }
}

}  // namespace teko
