// Every line case over every path of the loop and the matcher: blocks from
// one byte, where each line is taken the slow way, to a whole file block,
// where plain runs are passed straight from it; a few short entries, tried
// whole; many, which the index and its quick tests decide; and long ones,
// compared past their first eight bytes.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "line_cases.h"
#include "line_oracle.h"
#include "memory_filter.h"
#include "same_bytes.h"

namespace teko {

namespace test {

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

}  // namespace test

namespace {

using test::LineCase;
using test::same_bytes;

const std::size_t block_sizes[] = {1, 2, 7, 4096, reader_block_size};

// How the case's entries are given to the matcher: as they are (most cases
// have a few short ones, which are tried whole); among decoys that share an
// entry's first one, two or three bytes and begin no line, so that the index
// and the quick tests decide; or among decoys of 200 bytes, which are
// compared with the line byte for byte and make the loop look at more of
// each line.
enum class Matcher { own_entries, among_decoys, among_long_decoys };

const char* name_of(Matcher matcher)
{
    switch (matcher) {
    case Matcher::own_entries:
        return "own_entries";
    case Matcher::among_decoys:
        return "among_decoys";
    case Matcher::among_long_decoys:
        return "among_long_decoys";
    }
    return "";
}

constexpr std::size_t long_decoy_size = 200;

std::vector<std::string> entries_for(const LineCase& c, Matcher matcher)
{
    std::vector<std::string> entries = c.entries;
    if (matcher == Matcher::own_entries)
        return entries;
    std::string tail = matcher == Matcher::among_decoys ? "" : std::string(long_decoy_size, '\x03');
    for (const char* decoy : {"\x01one", "\x01two", "\x02three", "\x03four", "\x04five"})
        entries.push_back(decoy + tail);
    for (const std::string& entry : c.entries)
        for (std::size_t shared = 1; shared <= 3 && shared <= entry.size(); ++shared)
            entries.push_back(entry.substr(0, shared) + "\x01\x02" + std::to_string(shared) + tail);
    return entries;
}

// True when a set of entries is one the matcher tries whole: up to four,
// each of one to eight bytes.
bool few_short_entries(const std::vector<std::string>& entries)
{
    if (entries.empty() || entries.size() > 4)
        return false;
    for (const std::string& entry : entries)
        if (entry.empty() || entry.size() > 8)
            return false;
    return true;
}

class EveryPath : public testing::TestWithParam<std::tuple<LineCase, Matcher>> {};

TEST_P(EveryPath, keeps_deletes_and_reports)
{
    const auto& [c, matcher] = GetParam();
    std::vector<std::string> entries = entries_for(c, matcher);
    PatternList list = test::pattern_list_of(entries);
    // Each way of matching is the one the matcher took.
    if (matcher == Matcher::own_entries) {
        EXPECT_EQ(list.starts.few != 0, few_short_entries(entries)) << "the few entries are tried whole";
    } else {
        EXPECT_EQ(list.starts.few, 0u) << "the index decides among many entries";
    }
    if (matcher == Matcher::among_long_decoys) {
        EXPECT_GE(list.longest, long_decoy_size);
    }

    std::string console = test::console_of(c.reports);
    test::FilterOutcome expected = test::oracle_filter(c.input, entries);
    ASSERT_TRUE(same_bytes(expected.work, c.work)) << "the oracle disagrees with the case, or a decoy matches";
    ASSERT_EQ(expected.console, console) << "the oracle disagrees with the case, or a decoy matches";
    ASSERT_EQ(test::put_back(c.work, expected.deleted_lines, expected.before_first_line), c.input) << "more than the deleted lines differ";
    for (std::size_t block_size : block_sizes) {
        test::FilterOutcome outcome = test::run_filter_in_memory(list, c.input, block_size, 5);
        EXPECT_TRUE(same_bytes(outcome.work, c.work)) << "block size " << block_size;
        EXPECT_EQ(outcome.console, console) << "block size " << block_size;
        EXPECT_EQ(outcome.deleted, c.reports.size()) << "block size " << block_size;
        EXPECT_EQ(outcome.lines, test::line_count(c.input)) << "block size " << block_size;
    }
}

INSTANTIATE_TEST_SUITE_P(LineCases, EveryPath,
                         testing::Combine(testing::ValuesIn(test::line_cases()),
                                          testing::Values(Matcher::own_entries, Matcher::among_decoys,
                                                          Matcher::among_long_decoys)),
                         [](const testing::TestParamInfo<std::tuple<LineCase, Matcher>>& info) {
                             return std::string(name_of(std::get<1>(info.param))) + "_" + std::get<0>(info.param).name;
                         });

// The log the end-to-end tests clean in one run: the cases in it keep their
// own outcome among the entries of all of them, and the loop makes of the
// whole what the cases say.
TEST(LineCases, the_assembled_log_is_what_its_cases_make_of_it)
{
    test::AssembledLog log = test::assembled_log();
    std::string console = test::console_of(log.reports);
    test::FilterOutcome expected = test::oracle_filter(log.input, log.entries);
    ASSERT_TRUE(same_bytes(expected.work, log.work)) << "the entries of one case take lines of another";
    ASSERT_EQ(expected.console, console) << "the entries of one case take lines of another";
    // The cases that cannot join are those without entries, with an empty
    // one or one a pattern file cannot hold, those without a line feed at
    // their end but the last, the one that keeps a line another case's entry
    // takes, and those about the start of a log.
    EXPECT_GE(log.names.size(), test::line_cases().size() - 18);
    for (std::size_t block_size : block_sizes) {
        test::FilterOutcome outcome = test::run_filter_in_memory(log.entries, log.input, block_size, 5);
        EXPECT_TRUE(same_bytes(outcome.work, log.work)) << "block size " << block_size;
        EXPECT_EQ(outcome.console, console) << "block size " << block_size;
    }
}

}  // namespace
}  // namespace teko
