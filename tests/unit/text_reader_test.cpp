// The searcher's reading side, checked against a plain byte-at-a-time
// reading of the line rule on hand-made cases and on random inputs, at many
// block sizes and with records of many sizes: each line's text as matching
// sees it, and every byte of it back when the line is written out.
#include "textio/text_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "line_oracle.h"
#include "textio/line_copy.h"
#include "textio/text_writer.h"

namespace teko {
namespace {

using namespace std::string_literals;

std::string held(const RecordBuffer& record)
{
    return std::string(reinterpret_cast<const char*>(record.bytes.get()), record.length);
}

// What reading gives: the text of each line whole, put together from its
// pieces, and the lines written back as they were read.
struct ReadLines {
    std::vector<std::string> texts;
    std::vector<bool> line_feeds;
    std::string written;
};

ReadLines read_lines(const std::string& input, std::size_t block_size, std::size_t capacity, bool pattern_file)
{
    TextReader reader;
    open_memory_reader(reader, input, block_size);
    reader.ends_at_end_mark = pattern_file;
    TextWriter writer;
    ReadLines lines;
    open_memory_writer(writer, lines.written, 3);
    RecordBuffer record;
    size_record(record, capacity);
    while (read_record(reader, record)) {
        std::string text = held(record);
        write_record(writer, record);
        // Every other line goes out by the copy of its rest, the others piece
        // by piece through records.
        if (lines.texts.size() % 2 == 0) {
            while (!record.line_ends && read_line_more(reader, record)) {
                text += held(record);
                write_record(writer, record);
            }
        } else if (!record.line_ends) {
            copy_rest_of_line(reader, writer);
            text.clear();
        }
        lines.texts.push_back(text);
        lines.line_feeds.push_back(record.has_line_feed);
    }
    EXPECT_FALSE(read_record(reader, record)) << "end of input must stay the end";
    EXPECT_TRUE(close_text_writer(writer));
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

// Checks the lines read from `input` at every block and record size against
// the oracle: the whole text of the lines read piece by piece, and the input
// written back byte for byte.
void expect_lines(const std::string& input, std::size_t block_size, std::size_t capacity)
{
    std::vector<std::string> lines = test::oracle_lines(input);
    ReadLines read = read_lines(input, block_size, capacity, false);
    ASSERT_EQ(read.texts.size(), lines.size()) << "block size " << block_size << ", capacity " << capacity;
    for (std::size_t at = 0; at < lines.size(); at += 2) {
        ASSERT_EQ(read.texts[at], test::oracle_text(lines[at])) << "line " << at + 1;
        ASSERT_EQ(read.line_feeds[at], lines[at].back() == '\n') << "line " << at + 1;
    }
    ASSERT_EQ(read.written, input) << "block size " << block_size << ", capacity " << capacity;
}

struct ReaderCase {
    const char* name;
    std::string input;
    std::vector<std::string> texts;   // each line as matching sees it
};

const std::vector<ReaderCase> reader_cases = {
    {"crlf_line", "abc\r\n", {"abc"}},
    {"bare_line_feeds", "a\nb\n", {"a", "b"}},
    {"lone_carriage_return_left_out_of_the_text", "a\rb\r\n", {"ab"}},
    {"doubled_carriage_returns", "a\r\r\n\r\r\n", {"a", ""}},
    {"only_carriage_returns_are_one_line", "\r\r\r\r", {""}},
    {"line_of_119_is_one_line", std::string(119, 'x') + "\r\n", {std::string(119, 'x')}},
    {"line_of_5000_is_one_line", std::string(5000, 'y') + "\n", {std::string(5000, 'y')}},
    {"carriage_returns_inside_a_long_line", std::string(300, 'z') + "\r\r" + std::string(300, 'z') + "\r\n",
     {std::string(600, 'z')}},
    {"a_long_run_of_carriage_returns", std::string(5000, '\r') + "x\r\n", {"x"}},
    {"last_line_without_line_feed", "a\nlast", {"a", "last"}},
    {"end_of_text_is_a_byte", "x\n\x1Ay\n\x1A", {"x", "\x1Ay", "\x1A"}},
    {"empty_input", "", {}},
    {"empty_lines", "\n\r\n\n", {"", "", ""}},
    {"nul_bytes_are_data", "a\0b\n"s, {"a\0b"s}},
    {"shift_jis_bytes_pass", "\x82\xa0\x81\x40\xdf\n", {"\x82\xa0\x81\x40\xdf"}},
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
    std::vector<std::string> texts;
    for (const std::string& line : test::oracle_lines(c.input))
        texts.push_back(test::oracle_text(line));
    ASSERT_EQ(texts, c.texts) << "the oracle disagrees with the case";
    for (std::size_t block_size : block_sizes) {
        for (std::size_t capacity : capacities) {
            expect_lines(c.input, block_size, capacity);
            expect_heads(c.input, block_size, capacity);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TextReader, ReaderCases, testing::ValuesIn(reader_cases),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

// A pattern file is text of DOS editors: its 0x1A ends it.
TEST(TextReader, a_pattern_file_ends_at_its_end_of_text_mark)
{
    for (std::size_t block_size : block_sizes) {
        ReadLines read = read_lines(">next\r\n\x1A>more\r\n", block_size, 70, true);
        EXPECT_EQ(read.texts, (std::vector<std::string>{">next"})) << "block size " << block_size;
        read = read_lines("\x1A>next\r\n", block_size, 70, true);
        EXPECT_TRUE(read.texts.empty()) << "block size " << block_size;
    }
}

// Inputs dense in the bytes that matter: CR, LF, 0x1A, NUL, and long runs
// that cross record and block edges.
std::string random_input(std::mt19937& random)
{
    static const char alphabet[] = {'\r', '\n', 'a', '\x82', '\0', ' ', '>', '\x1A'};
    std::uniform_int_distribution<int> length(0, 3000);
    std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<int> run(0, 2000);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string input;
    int size = length(random);
    while (static_cast<int>(input.size()) < size) {
        int kind = percent(random);
        if (kind < 3)
            input.append(static_cast<std::size_t>(run(random)), 'L');
        else if (kind < 4)
            input.append(static_cast<std::size_t>(run(random)), '\r');
        else
            input.push_back(alphabet[pick(random)]);
    }
    return input;
}

TEST(TextReader, random_inputs_match_the_byte_at_a_time_rule)
{
    std::mt19937 random(20261220);
    for (int round = 0; round < 1500; ++round) {
        std::string input = random_input(random);
        for (std::size_t block_size : block_sizes) {
            std::size_t capacity = capacities[static_cast<std::size_t>(round) % std::size(capacities)];
            expect_lines(input, block_size, capacity);
            expect_heads(input, block_size, capacity);
        }
    }
}

// Lines handed out whole: the decision sees each line as it stands, without
// its line feed, once and in order; kept ones are copied, dropped ones left
// out, and the line left for read_record is the one read_record takes next.
TEST(WholeLines, go_as_decided_and_the_rest_as_read)
{
    std::mt19937 random(1912);
    for (int round = 0; round < 300; ++round) {
        std::string input = random_input(random);
        std::vector<std::string> lines = test::oracle_lines(input);
        for (std::size_t block_size : {std::size_t{1}, std::size_t{7}, std::size_t{64}, reader_block_size}) {
            TextReader reader;
            open_memory_reader(reader, input, block_size);
            std::string written;
            std::string expected;
            TextWriter writer;
            open_memory_writer(writer, written, 5);
            RecordBuffer record;
            size_record(record, 70);
            std::size_t line = 0;
            for (;;) {
                pass_whole_lines(reader, writer, [&](const unsigned char* bytes, std::size_t length) {
                    std::string seen(reinterpret_cast<const char*>(bytes), length);
                    EXPECT_LT(line, lines.size());
                    EXPECT_EQ(seen + "\n", lines[line]) << "round " << round << ", line " << line + 1;
                    if (length > 0 && bytes[0] == '>')
                        return LineFate::take_slow;
                    bool drop = length > 0 && bytes[0] == 'a';
                    if (!drop)
                        expected += lines[line];
                    ++line;
                    return drop ? LineFate::drop : LineFate::keep;
                });
                if (!read_record(reader, record))
                    break;
                ASSERT_LT(line, lines.size());
                ASSERT_EQ(held(record), test::oracle_text(lines[line]).substr(0, 70));
                expected += lines[line++];
                write_record(writer, record);
                copy_rest_of_line(reader, writer);
            }
            EXPECT_EQ(line, lines.size());
            ASSERT_TRUE(close_text_writer(writer));
            ASSERT_EQ(written, expected) << "round " << round << ", block size " << block_size;
        }
    }
}

}  // namespace
}  // namespace teko
