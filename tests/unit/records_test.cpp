// The line loop in memory: which lines go, which stay, and what the console
// shows for each deleted one.
#include "filter/records.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "filter/patterns.h"
#include "line_oracle.h"
#include "test_support.h"

namespace teko {
namespace {

using namespace std::string_literals;
using test::oracle_report_line;
using test::record_of;

const std::string long_x(119, 'x');

struct FilterCase {
    const char* name;
    std::vector<std::string> entries;   // matching texts
    std::string input;
    std::string work;                   // what the work file receives
    std::string console;
};

const std::vector<FilterCase> filter_cases = {
    {"one_blank_after_a_match_goes", {">next"}, ">next\r\n\r\n\r\ntext\r\n", "\r\ntext\r\n",
     oracle_report_line(1, ">next") + oracle_report_line(2, "")},
    {"matches_in_a_row_then_blank", {">next"}, ">next\n>next\n\nkept\n", "kept\r\n",
     oracle_report_line(1, ">next") + oracle_report_line(2, ">next") + oracle_report_line(3, "")},
    {"blank_at_start_or_after_kept_line_stays", {">next"}, "\na\n\n", "\r\na\r\n\r\n", ""},
    {"prefix_match_only_at_the_start", {">next"}, ">nextpage\nx>next\n>nex\n", "x>next\r\n>nex\r\n",
     oracle_report_line(1, ">nextpage")},
    {"blank_after_blank_deletion_is_tested_normally", {">next"}, ">next\n\n\n>next\n", "\r\n",
     oracle_report_line(1, ">next") + oracle_report_line(2, "") + oracle_report_line(4, ">next")},
    {"spaces_and_case_count", {"  >next", "ABC"}, ">next\n  >next\nabc\nABCD\n", ">next\r\nabc\r\n",
     oracle_report_line(2, "  >next") + oracle_report_line(4, "ABCD")},
    {"spaces_alone_are_not_a_blank_line", {">next"}, ">next\n \n", " \r\n", oracle_report_line(1, ">next")},
    {"empty_entry_deletes_everything", {""}, "a\n\nb",
     "", oracle_report_line(1, "a") + oracle_report_line(2, "") + oracle_report_line(3, "b")},
    {"no_entries_keep_everything", {}, "a\r\n\r\n", "a\r\n\r\n", ""},
    {"empty_input", {">next"}, "", "", ""},
    {"shift_jis_compared_byte_for_byte", {"\x81\x84"}, "\x81\x84\x82\xa0\n\x81\x85\n", "\x81\x85\r\n",
     oracle_report_line(1, "\x81\x84\x82\xa0")},
    {"excerpt_stops_at_70_bytes", {"L"}, "L" + std::string(100, 'x') + "\n", "",
     oracle_report_line(1, "L" + std::string(69, 'x'))},
    {"nul_bytes_are_carried_through", {"a\0b"s}, "a\0bc\na\0c\n"s, "a\0c\r\n"s, oracle_report_line(1, "a\0bc"s)},
    // What the 119-byte records did wrong, each mended.
    {"prompt_text_after_119_bytes_stays_in_its_line", {">next"},
     long_x + ">next is what I typed\r\nend\r\n", long_x + ">next is what I typed\r\nend\r\n", ""},
    {"a_120_byte_prompt_line_goes_whole", {">next"}, ">next" + std::string(115, 'y') + "\r\nkept\r\n",
     "kept\r\n", oracle_report_line(1, ">next" + std::string(65, 'y'))},
    {"a_119_byte_prompt_line_takes_the_real_blank_line", {">next"},
     ">next" + std::string(114, 'y') + "\r\n\r\nkept\r\n", "kept\r\n",
     oracle_report_line(1, ">next" + std::string(65, 'y')) + oracle_report_line(2, "")},
    {"line_numbers_after_a_long_line_are_the_files", {">next"}, std::string(500, 'z') + "\r\n>next\r\n",
     std::string(500, 'z') + "\r\n", oracle_report_line(2, ">next")},
    {"an_entry_longer_than_a_block_matches_whole", {std::string(5000, 'e') + "!"},
     std::string(5000, 'e') + "!tail\n" + std::string(5000, 'e') + "?\n",
     std::string(5000, 'e') + "?\r\n", oracle_report_line(1, std::string(70, 'e'))},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << c.name;
}

// Runs the loop over `input` read in blocks of `block_size`, the work file
// written through a buffer of `writer_size`.
test::FilterOutcome run_filter_in_memory(const std::vector<std::string>& entries, const std::string& input,
                                         std::size_t block_size, std::size_t writer_size)
{
    test::MemoryRun run;
    for (const std::string& entry : entries)
        add_pattern(run.state.patterns, entry);
    test::FilterOutcome outcome;
    open_memory_reader(run.state.input_file, input, block_size);
    open_memory_writer(run.state.work_file, outcome.work, writer_size);
    filter_records(run.state);
    EXPECT_TRUE(close_text_writer(run.state.work_file));
    outcome.console = run.console();
    outcome.lines = run.state.line_number;
    outcome.deleted = run.state.deleted_count;
    return outcome;
}

class FilterCases : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterCases, keeps_deletes_and_reports)
{
    const FilterCase& c = GetParam();
    test::FilterOutcome expected = test::oracle_filter(c.input, c.entries);
    ASSERT_EQ(expected.work, c.work) << "the oracle disagrees with the case";
    ASSERT_EQ(expected.console, c.console) << "the oracle disagrees with the case";
    // Small blocks take every line the slow way; a whole block takes the
    // plain runs straight from it.
    for (std::size_t block_size : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, reader_block_size}) {
        test::FilterOutcome outcome = run_filter_in_memory(c.entries, c.input, block_size, 5);
        EXPECT_EQ(outcome.work, c.work) << "block size " << block_size;
        EXPECT_EQ(outcome.console, c.console) << "block size " << block_size;
        EXPECT_EQ(outcome.deleted, expected.deleted) << "block size " << block_size;
        EXPECT_EQ(outcome.lines, expected.lines) << "block size " << block_size;
    }
}

INSTANTIATE_TEST_SUITE_P(FilterRecords, FilterCases, testing::ValuesIn(filter_cases),
                         [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

// The decision table: after_match and the line decide; entries are tried
// only when the line is not the blank line after a match.
TEST(FilterRecords, decision_of_match_record_and_check_follow_blank)
{
    PatternList list;
    add_pattern(list, ">next");
    EXPECT_TRUE(match_record(list, record_of(">next\n")));
    EXPECT_TRUE(match_record(list, record_of(">nextpage")));
    EXPECT_FALSE(match_record(list, record_of(">nex\n")));
    EXPECT_FALSE(match_record(list, record_of("\n")));
    EXPECT_TRUE(check_follow_blank(record_of("\n")));
    EXPECT_FALSE(check_follow_blank(record_of(" \n")));
    EXPECT_FALSE(check_follow_blank(record_of("x")));
}

// An index over many entries, or the direct test of a few, gives what trying
// each in turn gives: entries that begin with others, one-byte entries,
// entries on both sides of eight bytes, lines that begin with an entry or
// with all but its last byte, NUL bytes and bytes that sort high.
TEST(FilterRecords, many_entries_match_as_trying_each_would)
{
    std::mt19937 random(1000);
    std::uniform_int_distribution<int> length(1, 9);
    std::uniform_int_distribution<int> byte(0, 4);
    static const char bytes[] = {'a', 'b', '\x82', '\xff', '\0'};
    auto make = [&](int size) {
        std::string text;
        for (int i = 0; i < size; ++i)
            text.push_back(bytes[byte(random)]);
        return text;
    };
    for (int round = 0; round < 200; ++round) {
        PatternList list;
        std::vector<std::string> entries;
        for (int i = 0; i < round % 40 + 1; ++i) {
            entries.push_back(make(length(random)));
            add_pattern(list, entries.back());
        }
        ASSERT_EQ(list.entries, entries);
        for (int i = 0; i < 50; ++i) {
            std::string line = make(length(random) + 1);
            if (i % 3 != 0) {
                const std::string& entry = entries[static_cast<std::size_t>(i) % entries.size()];
                line = (i % 3 == 1 ? entry : entry.substr(0, entry.size() - 1)) + line.substr(0, i % 4);
            }
            bool expected = false;
            for (const std::string& entry : entries)
                expected |= line.starts_with(entry);
            ASSERT_EQ(match_record(list, record_of(line)), expected) << "round " << round << ", line " << line;
        }
    }
}

// Thousands of entries sharing their first bytes, so that the search among
// them is a real one, a few shorter than four bytes among them.
TEST(FilterRecords, crowded_entries_match_as_trying_each_would)
{
    std::mt19937 random(2000);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> length(1, 7);
    auto make = [&](int size) {
        std::string text = ">n";
        for (int i = 0; i < size; ++i)
            text.push_back(static_cast<char>('0' + digit(random)));
        return text;
    };
    PatternList list;
    std::vector<std::string> entries = {">n5", "q"};
    for (int i = 0; i < 3000; ++i)
        entries.push_back(make(length(random) + 2));
    for (const std::string& entry : entries)
        add_pattern(list, entry, false);
    index_patterns(list);
    for (int i = 0; i < 3000; ++i) {
        std::string line = make(length(random) + 1) + (i % 2 ? "\n" : "");
        bool expected = false;
        for (const std::string& entry : entries)
            expected |= line.starts_with(entry);
        ASSERT_EQ(match_record(list, record_of(line)), expected) << line;
    }
}

// A log as the fast paths see it, mostly CR LF lines, with every kind of
// trouble mixed in: lines from empty to thousands of bytes, lone CRs, bare
// line feeds, doubled CRs, NUL bytes, matching and nearly matching lines,
// blank lines, a missing last line end and now and then a 0x1A.
std::string random_log(std::mt19937& random, std::size_t size)
{
    static const char* const starts[] = {">next", ">nex", ">", "L", "", "", "", "", "", ""};
    static const char body[] = {'a', 'b', ' ', '>', 'L', '\x82', '\xa0', '\0', '\r'};
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> length(0, 90);
    std::uniform_int_distribution<int> edge(116, 121);
    std::uniform_int_distribution<int> long_length(200, 5000);
    std::uniform_int_distribution<int> start(0, sizeof starts / sizeof starts[0] - 1);
    std::uniform_int_distribution<int> byte(0, sizeof body - 2);  // no CR inside lines
    std::string log;
    while (log.size() < size) {
        std::string line = starts[start(random)];
        int pick = percent(random);
        std::size_t target = pick < 5    ? static_cast<std::size_t>(edge(random))
                             : pick < 9 ? static_cast<std::size_t>(long_length(random))
                                        : static_cast<std::size_t>(length(random));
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
// from one byte up, so that the plain runs and the streamed rest of long
// lines meet block edges and 0x1A in every position.
TEST(FilterRecords, random_logs_give_what_the_plain_reading_of_the_rule_gives)
{
    const std::vector<std::vector<std::string>> entry_sets = {
        {">next"}, {">next", "L"}, {">"}, {""}, {}, {"ab", ">nextb", "\x82"}, {std::string(150, 'a'), ">n"}};
    const std::size_t block_sizes[] = {1, 2, 119, 120, 121, 200, 4096, reader_block_size};
    const std::size_t writer_sizes[] = {1, 7, 119, 4096, writer_block_size};
    std::mt19937 random(4161);
    for (int round = 0; round < 300; ++round) {
        std::size_t size = round % 50 == 49 ? 3 * reader_block_size : 6000;
        std::string input = random_log(random, size);
        const std::vector<std::string>& entries = entry_sets[static_cast<std::size_t>(round) % entry_sets.size()];
        test::FilterOutcome expected = test::oracle_filter(input, entries);
        for (std::size_t block_size : block_sizes) {
            test::FilterOutcome outcome =
                run_filter_in_memory(entries, input, block_size, writer_sizes[static_cast<std::size_t>(round) % 5]);
            ASSERT_EQ(outcome.work, expected.work) << "round " << round << ", block size " << block_size;
            ASSERT_EQ(outcome.console, expected.console) << "round " << round << ", block size " << block_size;
            ASSERT_EQ(outcome.deleted, expected.deleted);
            ASSERT_EQ(outcome.lines, expected.lines);
        }
    }
}

TEST(FilterRecords, counts_past_any_16_bit_number)
{
    std::string input;
    for (int i = 0; i < 40000; ++i)
        input += ">\nkeep\n";
    test::FilterOutcome outcome = run_filter_in_memory({">"}, input, reader_block_size, writer_block_size);
    EXPECT_EQ(outcome.lines, 80000u);
    EXPECT_EQ(outcome.deleted, 40000u);
    EXPECT_EQ(outcome.console.substr(outcome.console.size() - oracle_report_line(79999, ">").size()), oracle_report_line(79999, ">"));
}

TEST(FilterRecords, report_numbers_fill_five_columns_and_are_never_cut)
{
    for (std::uint64_t number : {1ull, 99999ull, 100000ull, 4294967296ull, 18446744073709551615ull}) {
        test::MemoryRun run;
        Excerpt excerpt;
        RecordBuffer record = record_of(">next\n");
        make_excerpt(record, excerpt);
        print_report_line(run.state.console, number, excerpt);
        EXPECT_EQ(run.console(), oracle_report_line(number, ">next"));
    }
}

}  // namespace
}  // namespace teko
