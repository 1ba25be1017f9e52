// The line rule, checked against a plain byte-at-a-time reading of it on
// hand-made cases and on random inputs, at many block sizes and with
// records of many sizes.
#include "textio/text_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "line_oracle.h"

namespace teko {
namespace {

using namespace std::string_literals;

std::string held(const RecordBuffer& record)
{
    return std::string(reinterpret_cast<const char*>(record.bytes.get()), record.length);
}

// Every line whole, put together from its pieces, its line feed last.
std::vector<std::string> read_lines(const std::string& input, std::size_t block_size, std::size_t capacity)
{
    TextReader reader;
    open_memory_reader(reader, input, block_size);
    RecordBuffer record;
    size_record(record, capacity);
    std::vector<std::string> lines;
    while (read_record(reader, record)) {
        std::string line = held(record);
        while (!record.line_ends && read_line_more(reader, record))
            line += held(record);
        lines.push_back(line + (record.has_line_feed ? "\n" : ""));
    }
    EXPECT_FALSE(read_record(reader, record)) << "end of input must stay the end";
    close_text_reader(reader);
    return lines;
}

// Only the first bytes of each line, the rest passed over by the next read.
void expect_heads(const std::string& input, std::size_t block_size, std::size_t capacity)
{
    std::vector<std::string> lines = test::oracle_lines(input);
    TextReader reader;
    open_memory_reader(reader, input, block_size);
    RecordBuffer record;
    size_record(record, capacity);
    std::size_t count = 0;
    while (read_record(reader, record)) {
        ASSERT_LT(count, lines.size());
        std::string text = test::oracle_text(lines[count]);
        ASSERT_EQ(held(record), text.substr(0, capacity)) << "line " << count + 1;
        if (text.size() < capacity) {
            ASSERT_TRUE(record.line_ends);
        }
        if (record.line_ends) {
            ASSERT_EQ(record.has_line_feed, lines[count].back() == '\n');
        }
        ++count;
    }
    EXPECT_EQ(count, lines.size());
    close_text_reader(reader);
}

constexpr std::size_t block_sizes[] = {1, 2, 3, 7, 64, 119, 120, 121, 4096, reader_block_size};
constexpr std::size_t capacities[] = {1, 2, 70, 119, 4096};

struct ReaderCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
};

const std::vector<ReaderCase> reader_cases = {
    {"crlf_line", "abc\r\n", {"abc\n"}},
    {"bare_line_feeds", "a\nb\n", {"a\n", "b\n"}},
    {"lone_carriage_return_dropped", "a\rb\r\n", {"ab\n"}},
    {"only_carriage_returns", "\r\r\r\r", {}},
    {"line_of_119_is_one_line", std::string(119, 'x') + "\r\n", {std::string(119, 'x') + "\n"}},
    {"line_of_5000_is_one_line", std::string(5000, 'y') + "\n", {std::string(5000, 'y') + "\n"}},
    {"carriage_returns_inside_a_long_line", std::string(300, 'z') + "\r\r" + std::string(300, 'z') + "\r\n",
     {std::string(600, 'z') + "\n"}},
    {"last_line_without_line_feed", "a\nlast", {"a\n", "last"}},
    {"end_of_text_stops_reading", "x\n\x1Ay\n", {"x\n"}},
    {"end_of_text_first", "\x1A" "abc\n", {}},
    {"empty_input", "", {}},
    {"empty_lines", "\n\r\n\n", {"\n", "\n", "\n"}},
    {"nul_bytes_are_data", "a\0b\n"s, {"a\0b\n"s}},
    {"shift_jis_bytes_pass", "\x82\xa0\x81\x40\xdf\n", {"\x82\xa0\x81\x40\xdf\n"}},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReaderCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReaderCases : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderCases, yields_the_lines_of_the_rule_at_every_block_and_record_size)
{
    const ReaderCase& c = GetParam();
    ASSERT_EQ(test::oracle_lines(c.input), c.lines) << "the oracle disagrees with the case";
    for (std::size_t block_size : block_sizes) {
        for (std::size_t capacity : capacities) {
            EXPECT_EQ(read_lines(c.input, block_size, capacity), c.lines)
                << "block size " << block_size << ", capacity " << capacity;
            expect_heads(c.input, block_size, capacity);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TextReader, ReaderCases, testing::ValuesIn(reader_cases),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

// Inputs dense in the bytes that matter: CR, LF, 0x1A, NUL, and long runs
// that cross record and block edges.
std::string random_input(std::mt19937& random)
{
    static const char alphabet[] = {'\r', '\n', 'a', '\x82', '\0', ' ', '>'};
    std::uniform_int_distribution<int> length(0, 3000);
    std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<int> run(0, 2000);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string input;
    int size = length(random);
    while (static_cast<int>(input.size()) < size) {
        if (percent(random) < 4)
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
    for (int round = 0; round < 1500; ++round) {
        std::string input = random_input(random);
        std::vector<std::string> expected = test::oracle_lines(input);
        for (std::size_t block_size : block_sizes) {
            std::size_t capacity = capacities[static_cast<std::size_t>(round) % std::size(capacities)];
            ASSERT_EQ(read_lines(input, block_size, capacity), expected)
                << "round " << round << ", block size " << block_size << ", capacity " << capacity;
            expect_heads(input, block_size, capacity);
        }
    }
}

}  // namespace
}  // namespace teko
