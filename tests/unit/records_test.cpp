// The record loop in memory: which records go, which stay, and what the
// console shows for each deleted one.
#include "filter/records.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "filter/patterns.h"
#include "record_oracle.h"
#include "test_support.h"

namespace teko {
namespace {

using namespace std::string_literals;
using test::record_of;

// The report line of record `number` whose excerpt is `shown`.
std::string report(int number, const std::string& shown)
{
    std::string line = std::to_string(number);
    line.insert(0, line.size() < 5 ? 5 - line.size() : 0, ' ');
    return line + ": " + shown + std::string(shown.size() < 70 ? 70 - shown.size() : 0, ' ') + "\r\n";
}

struct FilterCase {
    const char* name;
    std::vector<std::string> patterns;  // as read from the pattern file, line feeds included
    std::string input;
    std::string work;                   // what the work file receives
    std::string console;
};

const std::vector<FilterCase> filter_cases = {
    {"one_blank_after_a_match_goes", {">next\n"}, ">next\r\n\r\n\r\ntext\r\n", "\r\ntext\r\n",
     report(1, ">next") + report(2, "")},
    {"matches_in_a_row_then_blank", {">next\n"}, ">next\n>next\n\nkept\n", "kept\r\n",
     report(1, ">next") + report(2, ">next") + report(3, "")},
    {"blank_at_start_or_after_kept_record_stays", {">next\n"}, "\na\n\n", "\r\na\r\n\r\n", ""},
    {"prefix_match_only_at_the_start", {">next\n"}, ">nextpage\nx>next\n>nex\n", "x>next\r\n>nex\r\n",
     report(1, ">nextpage")},
    {"blank_after_blank_deletion_is_tested_normally", {">next\n"}, ">next\n\n\n>next\n", "\r\n",
     report(1, ">next") + report(2, "") + report(4, ">next")},
    {"spaces_and_case_count", {"  >next\n", "ABC\n"}, ">next\n  >next\nabc\nABCD\n", ">next\r\nabc\r\n",
     report(2, "  >next") + report(4, "ABCD")},
    {"empty_entry_deletes_everything", {"\n"}, "a\n\nb", "", report(1, "a") + report(2, "") + report(3, "b")},
    {"no_entries_keep_everything", {}, "a\r\n\r\n", "a\r\n\r\n", ""},
    {"empty_input", {">next\n"}, "", "", ""},
    {"entry_without_line_feed", {">next"}, ">next\n", "", report(1, ">next")},
    {"shift_jis_compared_byte_for_byte", {"\x81\x84\n"}, "\x81\x84\x82\xa0\n\x81\x85\n", "\x81\x85\r\n",
     report(1, "\x81\x84\x82\xa0")},
    {"excerpt_stops_at_70_bytes", {"L\n"}, "L" + std::string(100, 'x') + "\n", "",
     report(1, "L" + std::string(69, 'x'))},
    {"long_matching_line_of_119_loses_its_line_feed_too", {"L\n"},
     "L" + std::string(118, 'x') + "\n\nafter\n", "\r\nafter\r\n",
     report(1, "L" + std::string(69, 'x')) + report(2, "")},
    {"tail_of_a_long_matching_line_is_kept", {"L\n"}, "L" + std::string(199, 'y') + "\n",
     std::string(81, 'y') + "\r\n", report(1, "L" + std::string(69, 'y'))},
    {"nul_bytes_are_carried_through", {"a\0b\n"s}, "a\0bc\na\0c\n"s, "a\0c\r\n"s, report(1, "a\0bc"s)},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << c.name;
}

class FilterCases : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterCases, keeps_deletes_and_reports)
{
    const FilterCase& c = GetParam();
    std::size_t reports = 0;
    for (std::size_t at = c.console.find("\r\n"); at != std::string::npos; at = c.console.find("\r\n", at + 1))
        ++reports;
    // Small blocks take every record the slow way; a whole block takes the
    // plain runs and whole records straight from it.
    for (std::size_t block_size : {std::size_t{7}, std::size_t{4096}, reader_block_size}) {
        test::MemoryRun run;
        for (const std::string& entry : c.patterns)
            store_pattern(run.state, record_of(entry));
        std::string work;
        open_memory_reader(run.state.input_file, c.input, block_size);
        open_memory_writer(run.state.work_file, work, 5);
        filter_records(run.state);
        ASSERT_TRUE(close_text_writer(run.state.work_file));
        EXPECT_EQ(work, c.work) << "block size " << block_size;
        EXPECT_EQ(run.console(), c.console) << "block size " << block_size;
        EXPECT_EQ(run.state.deleted_count, reports) << "block size " << block_size;
    }
}

INSTANTIATE_TEST_SUITE_P(FilterRecords, FilterCases, testing::ValuesIn(filter_cases),
                         [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

// A log as the fast paths see it, mostly CR LF lines, with every kind of
// trouble mixed in: lines of 117 to 121 bytes, lone CRs, bare line feeds,
// doubled CRs, NUL bytes, matching and nearly matching lines, blank lines,
// a missing last line end and now and then a 0x1A.
std::string random_log(std::mt19937& random, std::size_t size)
{
    static const char* const starts[] = {">next", ">nex", ">", "L", "", "", "", "", "", ""};
    static const char body[] = {'a', 'b', ' ', '>', 'L', '\x82', '\xa0', '\0', '\r'};
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> length(0, 90);
    std::uniform_int_distribution<int> edge(116, 121);
    std::uniform_int_distribution<int> start(0, sizeof starts / sizeof starts[0] - 1);
    std::uniform_int_distribution<int> byte(0, sizeof body - 2);  // no CR inside lines
    std::string log;
    while (log.size() < size) {
        std::string line = starts[start(random)];
        int pick = percent(random);
        std::size_t target = pick < 10 ? static_cast<std::size_t>(edge(random)) : pick < 12 ? 300 : length(random);
        while (line.size() < target)
            line.push_back(body[byte(random)]);
        if (percent(random) < 3)
            line.insert(line.size() / 2, 1, '\r');
        int end = percent(random);
        log += line + (end < 85 ? "\r\n" : end < 93 ? "\n" : end < 97 ? "\r\r\n" : "\r");
        if (percent(random) < 15)
            log += "\r\n";
    }
    if (percent(random) < 30)
        log.resize(log.size() - 1);
    if (percent(random) < 10)
        log.insert(log.size() * static_cast<std::size_t>(percent(random)) / 100, 1, '\x1A');
    return log;
}

// Every block size, from one byte to a whole file block, and writer buffers
// from one byte up, so that the whole-record and plain-run paths meet block
// edges, 0x1A and record edges in every position.
TEST(FilterRecords, random_logs_give_what_the_plain_reading_of_the_rule_gives)
{
    const std::vector<std::vector<std::string>> entry_sets = {
        {">next\n"}, {">next\n", "L\n"}, {">"}, {"\n"}, {}, {"ab\n", ">nextb\n", "\x82\n"}};
    const std::size_t block_sizes[] = {1, 2, 119, 120, 121, 200, 4096, reader_block_size};
    const std::size_t writer_sizes[] = {1, 7, 119, 4096, writer_block_size};
    std::mt19937 random(4161);
    for (int round = 0; round < 600; ++round) {
        std::size_t size = round % 100 == 99 ? 3 * reader_block_size : 2000;
        std::string input = random_log(random, size);
        const std::vector<std::string>& entries = entry_sets[static_cast<std::size_t>(round) % entry_sets.size()];
        test::FilterOutcome expected = test::oracle_filter(input, entries);
        for (std::size_t block_size : block_sizes) {
            test::MemoryRun run;
            for (const std::string& entry : entries)
                store_pattern(run.state, record_of(entry));
            std::string work;
            open_memory_reader(run.state.input_file, input, block_size);
            open_memory_writer(run.state.work_file, work, writer_sizes[static_cast<std::size_t>(round) % 5]);
            filter_records(run.state);
            ASSERT_TRUE(close_text_writer(run.state.work_file));
            ASSERT_EQ(work, expected.work) << "round " << round << ", block size " << block_size;
            ASSERT_EQ(run.console(), expected.console) << "round " << round << ", block size " << block_size;
            ASSERT_EQ(run.state.deleted_count, expected.deleted);
        }
    }
}

TEST(FilterRecords, counts_past_any_16_bit_number)
{
    test::MemoryRun run;
    store_pattern(run.state, record_of(">\n"));
    std::string input;
    for (int i = 0; i < 40000; ++i)
        input += ">\nkeep\n";
    std::string work;
    open_memory_reader(run.state.input_file, input);
    open_memory_writer(run.state.work_file, work);
    filter_records(run.state);
    EXPECT_EQ(run.state.line_number, 80000u);
    EXPECT_EQ(run.state.deleted_count, 40000u);
    std::string console = run.console();
    EXPECT_EQ(console.substr(console.size() - 79), report(79999, ">"));
}

TEST(FilterRecords, report_numbers_fill_five_columns_and_are_never_cut)
{
    for (std::uint64_t number : {1ull, 99999ull, 100000ull, 4294967296ull, 18446744073709551615ull}) {
        test::MemoryRun run;
        Excerpt excerpt;
        make_excerpt(record_of(">next\n"), 1, excerpt_width, excerpt);
        print_report_line(run.state.console, number, excerpt);
        EXPECT_EQ(run.console(), test::oracle_report_line(number, ">next"));
    }
}

TEST(FilterRecords, fifty_first_entry_has_no_effect)
{
    test::MemoryRun run;
    for (int i = 0; i < 51; ++i)
        store_pattern(run.state, record_of("e" + std::to_string(i) + ":\n"));
    EXPECT_EQ(run.state.pattern_count, max_patterns);
    run.state.record = record_of("e49:\n");
    match_record(run.state);
    EXPECT_TRUE(run.state.delete_current);
    run.state.record = record_of("e50:\n");
    match_record(run.state);
    EXPECT_FALSE(run.state.delete_current);
}

}  // namespace
}  // namespace teko
