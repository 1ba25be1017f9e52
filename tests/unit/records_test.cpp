// The line loop in memory beyond the line cases: the decision table, the matcher against trying each
// entry, random logs, counts and the report's numbers.
#include "filter/records.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "filter/patterns.h"
#include "line_oracle.h"
#include "memory_filter.h"
#include "test_support.h"

namespace teko {
namespace {

using namespace std::string_literals;
using test::oracle_report_line;
using test::record_of;
using test::run_filter_in_memory;

// A record makes room for a few runs of CRs at first and more only for a line
// that has them: lines with a CR between every two bytes over the length of
// a long entry, each kept or deleted, come out as they went in.
TEST(FilterRecords, lines_with_more_runs_of_crs_than_the_first_room_are_kept_whole)
{
    const std::string entry = ">" + std::string(150, 'a');
    auto with_crs = [](const std::string& text, const std::string& between) {
        std::string line;
        for (char byte : text)
            line += std::string(1, byte) + between;
        return line;
    };
    const std::string matching = with_crs(entry + "zz", "\r");
    const std::string near_miss = with_crs(">" + std::string(149, 'a') + "b", "\r\r");
    const std::string input = "first\r\n" + matching + "\n\r\n" + near_miss + "\r\n" + with_crs("kept", "\r") + "\n";
    test::FilterOutcome expected = test::oracle_filter(input, {entry});
    ASSERT_EQ(expected.deleted, 2u);
    for (std::size_t block_size : {std::size_t{1}, std::size_t{7}, reader_block_size}) {
        test::FilterOutcome outcome = run_filter_in_memory({entry}, input, block_size, 5);
        EXPECT_EQ(outcome.work, expected.work) << "block size " << block_size;
        EXPECT_EQ(outcome.console, expected.console) << "block size " << block_size;
    }
}

// The decision table: after_match and the line decide; entries are tried
// only when the line is not the blank line after a match.
TEST(FilterRecords, decision_of_match_record_and_check_follow_blank)
{
    PatternList list;
    add_pattern(list, ">next");
    index_patterns(list);
    EXPECT_TRUE(match_record(list, record_of(">next\n")));
    EXPECT_TRUE(match_record(list, record_of(">nextpage")));
    EXPECT_FALSE(match_record(list, record_of(">nex\n")));
    EXPECT_FALSE(match_record(list, record_of("\n")));
    EXPECT_TRUE(match_record(list, record_of(">\rnext\r\n")));
    EXPECT_TRUE(check_follow_blank(record_of("\n")));
    EXPECT_TRUE(check_follow_blank(record_of("\r\r\n")));
    EXPECT_FALSE(check_follow_blank(record_of(" \n")));
    EXPECT_FALSE(check_follow_blank(record_of("\r")));
    EXPECT_FALSE(check_follow_blank(record_of("x")));
}

// An index over many entries, or the direct test of a few, gives what trying
// each in turn gives: entries that begin with others, one-byte entries,
// entries on both sides of eight bytes, lines that begin with an entry or
// with all but its last byte, NUL bytes and bytes that sort high. The quick
// test never turns away a line that begins with an entry, whatever the set.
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
        index_patterns(list);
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
            const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
            ASSERT_TRUE(!expected || may_begin_with_entry(list, bytes, line.size()))
                << "round " << round << ", line " << line;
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
        add_pattern(list, entry);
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
// trouble mixed in: lines from empty to thousands of bytes, lone CRs inside
// lines and before them, bare line feeds, doubled CRs, NUL bytes, matching
// and nearly matching lines, blank lines, a missing last line end and now
// and then a 0x1A, inside a line or at the end.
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
        if (percent(random) < 2)
            line.insert(0, percent(random) < 50 ? "\r" : "\r\r");
        if (percent(random) < 2)
            line.insert(line.size() * static_cast<std::size_t>(percent(random)) / 100, 1, '\x1A');
        int end = percent(random);
        log += line + (end < 85 ? "\r\n" : end < 93 ? "\n" : end < 97 ? "\r\r\n" : "\r");
        if (percent(random) < 15)
            log += "\r\n";
    }
    if (percent(random) < 30)
        log.resize(log.size() - 1);
    if (percent(random) < 10)
        log.insert(log.size() * static_cast<std::size_t>(percent(random)) / 100, 1, '\x1A');
    if (percent(random) < 10)
        log += '\x1A';
    return log;
}

// Every block size, from one byte to a whole file block, and writer buffers
// from one byte up, so that the plain runs and the streamed rest of long
// lines meet block edges, CRs and 0x1A in every position. The cleaned text
// is the input without the deleted lines: put back, they give the input.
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
        ASSERT_EQ(test::put_back(expected.work, expected.deleted_lines), input) << "round " << round;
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

// A log with CRs and not one LF is one line, and the result says so, at
// whatever block the first CR or LF comes.
TEST(FilterRecords, a_log_of_carriage_returns_only_is_one_line_and_said_to_be)
{
    struct Case {
        std::string input;
        bool carriage_returns_only;
    };
    const Case cases[] = {
        {"old\rmac\r>next\r", true},      {"\r", true},   {std::string(300, 'a') + "\r", true},
        {"a\rb\n", false}, {std::string(300, 'a') + "\r\nb", false}, {"no line end at all", false},
        {"", false},
    };
    for (const Case& c : cases) {
        for (std::size_t block_size : {std::size_t{1}, std::size_t{64}, reader_block_size}) {
            PatternList list;
            add_pattern(list, ">next");
            index_patterns(list);
            Console console;
            std::string report;
            std::string work;
            open_memory_writer(console.out, report);
            TextReader input_file;
            TextWriter work_file;
            open_memory_reader(input_file, c.input, block_size);
            open_memory_writer(work_file, work);
            FilterResult result = filter_records(input_file, work_file, console, list);
            ASSERT_TRUE(close_text_writer(work_file));
            EXPECT_EQ(result.carriage_returns_only, c.carriage_returns_only) << testing::PrintToString(c.input);
            EXPECT_EQ(result.line_count, c.input.empty() ? 0u : 1u + (c.input.find('\n') < c.input.size() - 1));
            EXPECT_EQ(work, c.input);
        }
    }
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
