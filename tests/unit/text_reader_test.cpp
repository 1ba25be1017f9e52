// The record rule, checked against a plain byte-at-a-time reading of it on
// hand-made cases and on random inputs, at many block sizes.
#include "textio/text_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "record_oracle.h"

namespace teko {
namespace {

using namespace std::string_literals;

std::vector<std::string> read_all(const std::string& input, std::size_t block_size)
{
    TextReader reader;
    open_memory_reader(reader, input, block_size);
    RecordBuffer record;
    std::vector<std::string> records;
    while (read_record(reader, record))
        records.emplace_back(reinterpret_cast<const char*>(record.bytes), record.length);
    EXPECT_FALSE(read_record(reader, record)) << "end of input must stay the end";
    close_text_reader(reader);
    return records;
}

constexpr std::size_t block_sizes[] = {1, 2, 3, 7, 118, 119, 120, 121, 4096, reader_block_size};

struct ReaderCase {
    const char* name;
    std::string input;
    std::vector<std::string> records;
};

const std::vector<ReaderCase> reader_cases = {
    {"crlf_line", "abc\r\n", {"abc\n"}},
    {"bare_line_feeds", "a\nb\n", {"a\n", "b\n"}},
    {"lone_carriage_return_dropped", "a\rb\r\n", {"ab\n"}},
    {"only_carriage_returns", "\r\r\r\r", {}},
    {"line_of_118_is_one_record", std::string(118, 'x') + "\n", {std::string(118, 'x') + "\n"}},
    {"line_of_119_splits_off_its_line_feed", std::string(119, 'x') + "\r\n", {std::string(119, 'x'), "\n"}},
    {"line_of_250", std::string(250, 'y') + "\n",
     {std::string(119, 'y'), std::string(119, 'y'), std::string(12, 'y') + "\n"}},
    {"carriage_returns_do_not_count_towards_119", std::string(118, 'z') + "\r\r\r\n",
     {std::string(118, 'z') + "\n"}},
    {"last_line_without_line_feed", "a\nlast", {"a\n", "last"}},
    {"end_of_text_stops_reading", "x\n\x1Ay\n", {"x\n"}},
    {"end_of_text_first", "\x1A" "abc\n", {}},
    {"empty_input", "", {}},
    {"nul_bytes_are_data", "a\0b\n"s, {"a\0b\n"s}},
    {"shift_jis_bytes_pass", "\x82\xa0\x81\x40\xdf\n", {"\x82\xa0\x81\x40\xdf\n"}},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReaderCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReaderCases : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderCases, yields_the_records_of_the_rule_at_every_block_size)
{
    const ReaderCase& c = GetParam();
    ASSERT_EQ(test::oracle_records(c.input), c.records) << "the oracle disagrees with the case";
    for (std::size_t block_size : block_sizes)
        EXPECT_EQ(read_all(c.input, block_size), c.records) << "block size " << block_size;
}

INSTANTIATE_TEST_SUITE_P(TextReader, ReaderCases, testing::ValuesIn(reader_cases),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

// Inputs dense in the bytes that matter: CR, LF, 0x1A, NUL, and long runs
// that cross the 119-byte limit and the block edges.
std::string random_input(std::mt19937& random)
{
    static const char alphabet[] = {'\r', '\n', 'a', '\x82', '\0', ' ', '>'};
    std::uniform_int_distribution<int> length(0, 700);
    std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<int> run(0, 260);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string input;
    int size = length(random);
    while (static_cast<int>(input.size()) < size) {
        if (percent(random) < 8)
            input.append(static_cast<std::size_t>(run(random)), 'L');
        else
            input.push_back(alphabet[pick(random)]);
    }
    if (percent(random) < 15)
        input.insert(input.size() * static_cast<std::size_t>(percent(random)) / 100, 1, '\x1A');
    return input;
}

TEST(TextReader, random_inputs_match_the_byte_at_a_time_rule)
{
    std::mt19937 random(20261220);
    for (int round = 0; round < 3000; ++round) {
        std::string input = random_input(random);
        std::vector<std::string> expected = test::oracle_records(input);
        for (std::size_t block_size : block_sizes)
            ASSERT_EQ(read_all(input, block_size), expected) << "round " << round << ", block size " << block_size;
    }
}

}  // namespace
}  // namespace teko
