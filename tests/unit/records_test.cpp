// The record loop in memory: which records go, which stay, and what the
// console shows for each deleted one.
#include "filter/records.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "filter/patterns.h"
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
    test::MemoryRun run;
    for (const std::string& entry : c.patterns)
        store_pattern(run.state, record_of(entry));
    std::string work;
    open_memory_reader(run.state.input_file, c.input, 7);
    open_memory_writer(run.state.work_file, work, 5);
    filter_records(run.state);
    ASSERT_TRUE(close_text_writer(run.state.work_file));
    EXPECT_EQ(work, c.work);
    EXPECT_EQ(run.console(), c.console);
    std::size_t reports = 0;
    for (std::size_t at = c.console.find("\r\n"); at != std::string::npos; at = c.console.find("\r\n", at + 1))
        ++reports;
    EXPECT_EQ(run.state.deleted_count, reports);
}

INSTANTIATE_TEST_SUITE_P(FilterRecords, FilterCases, testing::ValuesIn(filter_cases),
                         [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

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
