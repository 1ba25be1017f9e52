// The line loop run on a byte string, its work file and console in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "filter/records.h"
#include "line_cases.h"
#include "line_oracle.h"

namespace teko::test {

// The list of matching texts `entries`, indexed.
inline PatternList pattern_list_of(const std::vector<std::string>& entries)
{
    PatternList list;
    for (const std::string& entry : entries)
        add_pattern(list, entry);
    index_patterns(list);
    return list;
}

// Runs the loop over `input` read in blocks of `block_size`, the work file
// written through a buffer of `writer_size`.
inline FilterOutcome run_filter_in_memory(const PatternList& list, const std::string& input, std::size_t block_size,
                                          std::size_t writer_size)
{
    FilterOutcome outcome;
    Console console;
    open_memory_writer(console.out, outcome.console);
    TextReader input_file;
    TextWriter work_file;
    open_memory_reader(input_file, input, block_size);
    open_memory_writer(work_file, outcome.work, writer_size);
    FilterResult result = filter_records(input_file, work_file, console, list);
    EXPECT_TRUE(close_text_writer(work_file));
    EXPECT_TRUE(close_text_writer(console.out));
    outcome.lines = result.line_count;
    outcome.deleted = result.deleted_count;
    return outcome;
}

inline FilterOutcome run_filter_in_memory(const std::vector<std::string>& entries, const std::string& input,
                                          std::size_t block_size, std::size_t writer_size)
{
    return run_filter_in_memory(pattern_list_of(entries), input, block_size, writer_size);
}

// The report lines of `reports` as they reach the console.
inline std::string console_of(const std::vector<Report>& reports)
{
    std::string console;
    for (const Report& report : reports)
        console += oracle_report_line(report.number, report.shown);
    return console;
}

}  // namespace teko::test
