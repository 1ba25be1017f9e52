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
    {"matches_in_a_row_then_blank", {">next"}, ">next\n>next\n\nkept\n", "kept\n",
     oracle_report_line(1, ">next") + oracle_report_line(2, ">next") + oracle_report_line(3, "")},
    {"blank_at_start_or_after_kept_line_stays", {">next"}, "\na\n\n", "\na\n\n", ""},
    {"prefix_match_only_at_the_start", {">next"}, ">nextpage\nx>next\n>nex\n", "x>next\n>nex\n",
     oracle_report_line(1, ">nextpage")},
    // A kept line ends what a match began, whichever way it is told apart:
    // by its first byte, or (among many entries) by its first four.
    {"a_kept_line_between_a_match_and_a_blank_keeps_the_blank", {">next"}, ">next\nkept\n\n>next\n>nope\n\n",
     "kept\n\n>nope\n\n", oracle_report_line(1, ">next") + oracle_report_line(4, ">next")},
    {"blank_after_blank_deletion_is_tested_normally", {">next"}, ">next\n\n\n>next\n", "\n",
     oracle_report_line(1, ">next") + oracle_report_line(2, "") + oracle_report_line(4, ">next")},
    {"spaces_and_case_count", {"  >next", "ABC"}, ">next\n  >next\nabc\nABCD\n", ">next\nabc\n",
     oracle_report_line(2, "  >next") + oracle_report_line(4, "ABCD")},
    {"spaces_alone_are_not_a_blank_line", {">next"}, ">next\n \n", " \n", oracle_report_line(1, ">next")},
    {"empty_entry_deletes_everything", {""}, "a\n\nb",
     "", oracle_report_line(1, "a") + oracle_report_line(2, "") + oracle_report_line(3, "b")},
    {"no_entries_keep_everything", {}, "a\r\n\r\n", "a\r\n\r\n", ""},
    {"empty_input", {">next"}, "", "", ""},
    {"shift_jis_compared_byte_for_byte", {"\x81\x84"}, "\x81\x84\x82\xa0\n\x81\x85\n", "\x81\x85\n",
     oracle_report_line(1, "\x81\x84\x82\xa0")},
    {"excerpt_stops_at_70_bytes", {"L"}, "L" + std::string(100, 'x') + "\n", "",
     oracle_report_line(1, "L" + std::string(69, 'x'))},
    {"nul_bytes_are_carried_through", {"a\0b"s}, "a\0bc\na\0c\n"s, "a\0c\n"s, oracle_report_line(1, "a\0bc"s)},
    // Every kept line as it came: its own line end, its CRs, a 0x1A.
    {"each_kept_line_keeps_its_own_line_end", {">next"}, "lf\ncrlf\r\n>next\r\r\n\r\r\ncrcrlf\r\r\nlast",
     "lf\ncrlf\r\ncrcrlf\r\r\nlast", oracle_report_line(3, ">next") + oracle_report_line(4, "")},
    {"lone_carriage_returns_stay_in_kept_lines", {">next"}, "a\rb\r\n\r>next\n\r\n\rx\r\r",
     "a\rb\r\n\rx\r\r", oracle_report_line(2, ">next") + oracle_report_line(3, "")},
    {"carriage_returns_are_no_part_of_the_match", {">next"}, ">ne\rxt page\r\n>n\r\rext\n>nex\r\n",
     ">nex\r\n", oracle_report_line(1, ">next page") + oracle_report_line(2, ">next")},
    {"carriage_returns_in_each_of_the_first_four_bytes_are_passed_over", {"abcd"},
     "\rabcd\na\rbcd\nab\rcd\nabc\rd\nabcd\r\nabc\r\n", "abc\r\n",
     oracle_report_line(1, "abcd") + oracle_report_line(2, "abcd") + oracle_report_line(3, "abcd") +
         oracle_report_line(4, "abcd") + oracle_report_line(5, "abcd")},
    {"carriage_returns_past_the_entry_are_left_out_of_the_report", {">next"},
     ">next pa\rge\r\n>next" + std::string(60, 'y') + "\r\r" + std::string(20, 'z') + "\r\nkept\r\n", "kept\r\n",
     oracle_report_line(1, ">next page") + oracle_report_line(2, ">next" + std::string(60, 'y') + std::string(5, 'z'))},
    {"a_line_of_carriage_returns_is_empty_only_before_a_line_feed", {">next"}, ">next\n\r\r\r", "\r\r\r",
     oracle_report_line(1, ">next")},
    {"end_of_text_marks_are_bytes_like_others", {">next"},
     "a\r\n>next\r\n\r\n\x1A>next\r\n\x1A\r\nb\x1A\r\n>next\r\n\r\n\x1A",
     "a\r\n\x1A>next\r\n\x1A\r\nb\x1A\r\n\x1A",
     oracle_report_line(2, ">next") + oracle_report_line(3, "") + oracle_report_line(7, ">next") +
         oracle_report_line(8, "")},
    {"no_final_line_end_on_a_deleted_line", {">next"}, "kept\r\n>next", "kept\r\n", oracle_report_line(2, ">next")},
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
     std::string(5000, 'e') + "?\n", oracle_report_line(1, std::string(70, 'e'))},
    {"carriage_returns_before_a_long_entry_are_passed_over", {std::string(300, 'e')},
     std::string(3000, '\r') + std::string(300, 'e') + "\r\n" + std::string(2000, '\r') + "\n",
     "", oracle_report_line(1, std::string(70, 'e')) + oracle_report_line(2, "")},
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
    PatternList list;
    for (const std::string& entry : entries)
        add_pattern(list, entry);
    index_patterns(list);
    test::FilterOutcome outcome;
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

class FilterCases : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterCases, keeps_deletes_and_reports)
{
    const FilterCase& c = GetParam();
    test::FilterOutcome expected = test::oracle_filter(c.input, c.entries);
    ASSERT_EQ(expected.work, c.work) << "the oracle disagrees with the case";
    ASSERT_EQ(expected.console, c.console) << "the oracle disagrees with the case";
    ASSERT_EQ(test::put_back(c.work, expected.deleted_lines), c.input) << "more than the deleted lines differ";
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

// The same cases among many entries, where the loop's quick tests and the
// matcher's index decide in place of a comparison with each: decoys that
// share an entry's first one, two or three bytes and begin no line.
TEST_P(FilterCases, decide_alike_among_many_entries_with_decoys)
{
    const FilterCase& c = GetParam();
    std::vector<std::string> entries = c.entries;
    for (const char* decoy : {"\x01one", "\x01two", "\x02three", "\x03four", "\x04five"})
        entries.push_back(decoy);
    for (const std::string& entry : c.entries)
        for (std::size_t shared = 1; shared <= 3 && shared <= entry.size(); ++shared)
            entries.push_back(entry.substr(0, shared) + "\x01\x02" + std::to_string(shared));
    test::FilterOutcome expected = test::oracle_filter(c.input, entries);
    ASSERT_EQ(expected.work, c.work) << "a decoy matches a line";
    ASSERT_EQ(expected.console, c.console) << "a decoy matches a line";
    for (std::size_t block_size : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, reader_block_size}) {
        test::FilterOutcome outcome = run_filter_in_memory(entries, c.input, block_size, 5);
        EXPECT_EQ(outcome.work, c.work) << "block size " << block_size;
        EXPECT_EQ(outcome.console, c.console) << "block size " << block_size;
        EXPECT_EQ(outcome.deleted, expected.deleted) << "block size " << block_size;
        EXPECT_EQ(outcome.lines, expected.lines) << "block size " << block_size;
    }
}

INSTANTIATE_TEST_SUITE_P(FilterRecords, FilterCases, testing::ValuesIn(filter_cases),
                         [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST(FilterRecords, a_byte_order_mark_before_the_first_line_is_no_part_of_it_and_is_kept)
{
    const std::string mark = "\xEF\xBB\xBF";
    const std::string long_entry(150, 'a');
    const std::vector<FilterCase> cases = {
        {"before a prompt", {">next"}, mark + ">next\r\n\r\nkept\r\n", mark + "kept\r\n",
         oracle_report_line(1, ">next") + oracle_report_line(2, "")},
        {"before a kept line", {">next"}, mark + "kept\n>next\n", mark + "kept\n", oracle_report_line(2, ">next")},
        {"alone", {">next"}, mark, mark, ""},
        {"before CRs, which matching passes over", {">next"}, mark + "\r>next\n", mark,
         oracle_report_line(1, ">next")},
        {"its excerpt of 70 bytes after it", {"L"}, mark + "L" + std::string(100, 'x') + "\n", mark,
         oracle_report_line(1, "L" + std::string(69, 'x'))},
        {"before an entry as long as the record", {long_entry}, mark + long_entry + "b\n", mark,
         oracle_report_line(1, std::string(70, 'a'))},
        {"before a line an empty entry takes", {""}, mark + "a\n", mark, oracle_report_line(1, "a")},
        // Not a mark: text like any other, which an entry may begin with.
        {"with a CR among its bytes", {">next", mark + ">"}, "\xEF\r\xBB\xBF>next\n", "",
         oracle_report_line(1, mark + ">next")},
        {"cut short", {">next", "\xEF\xBB>"}, "\xEF\xBB>next\n", "", oracle_report_line(1, "\xEF\xBB>next")},
        {"on a later line", {">next"}, "a\n" + mark + ">next\n", "a\n" + mark + ">next\n", ""},
    };
    for (const FilterCase& c : cases) {
        for (std::size_t block_size : {std::size_t{1}, std::size_t{2}, std::size_t{7}, reader_block_size}) {
            test::FilterOutcome outcome = run_filter_in_memory(c.entries, c.input, block_size, 5);
            EXPECT_EQ(outcome.work, c.work) << c.name << ", block size " << block_size;
            EXPECT_EQ(outcome.console, c.console) << c.name << ", block size " << block_size;
        }
    }
}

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
