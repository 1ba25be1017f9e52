// Reading the pattern file: one entry a line of any length, comments and
// empty lines, entries kept byte for byte, and a file that cannot be found
// or read.
#include "filter/patterns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace teko {
namespace {

namespace fs = std::filesystem;
using test::MemoryRun;

// Writes small pattern files into a scratch directory, loads them with load_patterns and compares
// the entries byte for byte. The path of the pattern file is derived from the program's path, so a
// test writes "teko.cfg" and passes the path of a "teko" beside it. Results land in the state of a
// MemoryRun, which also keeps what was said on the console and on standard error. The cases in a
// loop overwrite the same file but take a new MemoryRun, so that entries of one case do not show
// up in the next.
class PatternFile : public testing::Test {
protected:
    void SetUp() override
    {
        directory = test::make_scratch_directory("teko-patterns-");
        // No program is put there: only its path is used, to which ".cfg" is added.
        program = (directory / "teko").string();
    }
    void TearDown() override { fs::remove_all(directory); }

    void write(const std::string& name, const std::string& bytes)
    {
        // Binary mode keeps "\n" from becoming "\r\n" on Windows. The stream is a temporary,
        // closed at the end of the statement, so the bytes are in the file before it is loaded.
        std::ofstream(directory / name, std::ios::binary) << bytes;
    }

    fs::path directory;
    std::string program;
};

TEST_F(PatternFile, comments_and_empty_lines_are_skipped_and_entries_kept_byte_for_byte)
{
    // A semicolon opens a comment only as the first byte, so " ;x" is an entry, and leading spaces
    // stay. The line "\r\r\n" still counts as empty, and ">last" is an entry without a line end.
    write("teko.cfg", "; comment\r\n;>next\r\n>next\r\n ;x\r\n  >next\n\r\n\n\r\r\n>last");
    MemoryRun run;
    ASSERT_TRUE(load_patterns(run.state, program));
    EXPECT_EQ(run.state.patterns.entries, (std::vector<std::string>{">next", " ;x", "  >next", ">last"}));
    EXPECT_FALSE(run.state.patterns.has_empty_entry) << "an empty line is a gap, not an entry";
    EXPECT_EQ(run.console(), "");
}

TEST_F(PatternFile, a_line_of_any_length_is_one_entry_or_one_comment)
{
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> entries;
    };
    const std::string long_entry = std::string(119, 'a') + "bc";
    // The comments are followed by ">next" to show that the rest of a long comment does not come
    // back as an entry. The lines of 10000 bytes span several of the pieces in which a file is
    // read.
    const Case cases[] = {
        {"long entry", long_entry + "\r\n", {long_entry}},
        {"entry longer than a read", std::string(10000, 'e') + "\n", {std::string(10000, 'e')}},
        {"comment of 119 bytes", ";" + std::string(118, 'c') + "\r\n>next\r\n", {">next"}},
        {"comment of 200 bytes", ";" + std::string(199, 'c') + "\r\n>next\r\n", {">next"}},
        {"comment of 10000 bytes", ";" + std::string(9999, 'c') + "\n>next", {">next"}},
    };
    for (const Case& c : cases) {
        write("teko.cfg", c.file);
        MemoryRun run;
        ASSERT_TRUE(load_patterns(run.state, program)) << c.name;
        EXPECT_EQ(run.state.patterns.entries, c.entries) << c.name;
        EXPECT_FALSE(run.state.patterns.has_empty_entry) << c.name;
    }
}

TEST_F(PatternFile, every_entry_counts_and_keeps_its_second_form)
{
    // Comments between the entries do not count; in a UTF-8 file each entry
    // also has its CP932 form, after all of them.
    struct Case {
        // Put before each number: ";c\n" makes a comment line of its own, so "0" to "999" stand
        // alone, while "続" becomes part of each entry.
        const char* line_start;
        std::size_t stored;
        std::string last_of_file;
        std::string last;
    };
    // The numbers alone are the same in both encodings and stay 1000; with "続" each has a second
    // form, which makes 2000. The literal is split before "999" because digits right after "\xb1"
    // would be read as part of the escape.
    const Case cases[] = {{";c\n", 1000, "999", "999"}, {"続", 2000, "続999", "\x91\xb1" "999"}};
    for (const Case& c : cases) {
        std::string bytes;
        for (int i = 0; i < 1000; ++i)
            bytes += c.line_start + std::to_string(i) + "\n";
        write("teko.cfg", bytes);
        MemoryRun run;
        ASSERT_TRUE(load_patterns(run.state, program));
        const std::vector<std::string>& entries = run.state.patterns.entries;
        // Must stop the test on a wrong size, since the next lines index into the list.
        ASSERT_EQ(entries.size(), c.stored);
        EXPECT_EQ(entries[999], c.last_of_file);
        EXPECT_EQ(entries.back(), c.last);
    }
}

TEST_F(PatternFile, entries_added_in_code_join_those_from_the_file)
{
    write("teko.cfg", ">next\n");
    MemoryRun run;
    ASSERT_TRUE(load_patterns(run.state, program));
    add_pattern(run.state.patterns, "\x81\x84");
    EXPECT_EQ(run.state.patterns.entries, (std::vector<std::string>{">next", "\x81\x84"}));
    // Counted in bytes: ">next" has five, and the two bytes added later do not lower it.
    EXPECT_EQ(run.state.patterns.longest, 5u);
}

TEST_F(PatternFile, saved_as_utf8_each_entry_also_gets_its_cp932_form)
{
    // The CP932 bytes of the prompt that the cases below write in UTF-8: eight characters, two
    // bytes each.
    const std::string sjis_prompt = "\x91\xb1\x82\xab\x82\xf0\x93\xc7\x82\xdd\x82\xdc\x82\xb7\x82\xa9";
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> entries;
    };
    // Second forms follow all entries of the file, in the same order, and equal ones are not
    // merged: both wave dashes give "\x81\x60", so it stands twice. A line that is not UTF-8 is
    // kept as it is and does not cost the other lines their second form. The UTF-16 texts hold
    // zero bytes, so their length is passed along; without it the string would end at the first
    // zero. The literals split before "a" keep that letter out of the hex escape.
    const Case cases[] = {
        {"UTF-8 without a mark", "; 注釈\r\n続きを読みますか\r\n>next\r\n",
         {"続きを読みますか", ">next", sjis_prompt}},
        {"a mark before a comment", "\xEF\xBB\xBF; comment\r\n続きを読みますか\r\n", {"続きを読みますか", sjis_prompt}},
        {"a mark before an entry", "\xEF\xBB\xBF>next\r\n", {">next"}},
        {"only a mark", "\xEF\xBB\xBF", {}},
        {"a mark, then an empty line", "\xEF\xBB\xBF\r\n", {}},
        {"the wave dash either way", "〜\n～\n", {"〜", "～", "\x81\x60", "\x81\x60"}},
        {"a character CP932 lacks", "한글\n続\n", {"한글", "続", "\x91\xb1"}},
        {"Shift_JIS, byte for byte", sjis_prompt + "\r\n", {sjis_prompt}},
        {"Shift_JIS that happens to hold a mark later", ">next\n\xEF\xBB\xBF\n", {">next", "\xEF\xBB\xBF"}},
        {"UTF-8 but for one byte", "続\n\xff\n", {"続", "\xff", "\x91\xb1"}},
        {"UTF-8 with one Shift_JIS line appended", "続きを読みますか\n" + sjis_prompt + "\r\n",
         {"続きを読みますか", sjis_prompt, sjis_prompt}},
        {"UTF-16, little-endian", std::string("\xFF\xFE;\0c\0\r\0\n\0\x9A\x7D\n\0>\0n\0\r\0\n\0", 20),
         {"続", ">n", "\x91\xb1"}},
        {"UTF-16, big-endian, a pair and no last line feed", std::string("\xFE\xFF\x7D\x9A\0\n\xD8\x3D\xDE\x00", 10),
         {"続", "\xF0\x9F\x98\x80", "\x91\xb1"}},
        {"UTF-16 whose units hold 0x0D and 0x1A bytes", std::string("\xFF\xFE\x0D\x4E\x1A\x4F\n\0", 8),
         {"不会", "\x95\x73\x89\xef"}},
        {"UTF-16 ends at U+001A", std::string("\xFF\xFE" "a\0\n\0\x1A\0b\0", 10), {"a"}},
        {"a mark split by a CR is no mark", "\xFF\r\xFE" "a\n", {"\xFF\xFE" "a"}},
        {"a character cut by a line feed", "\xe3\x80\n\x91\n", {"\xe3\x80", "\x91"}},
        {"UTF-8 past 118 bytes stays whole", std::string(118, 'a') + "続\n",
         {std::string(118, 'a') + "続", std::string(118, 'a') + "\x91\xb1"}},
    };
    for (const Case& c : cases) {
        write("teko.cfg", c.file);
        MemoryRun run;
        ASSERT_TRUE(load_patterns(run.state, program)) << c.what;
        EXPECT_EQ(run.state.patterns.entries, c.entries) << c.what;
    }
}

TEST_F(PatternFile, utf16_is_read_a_piece_at_a_time_with_pairs_across_pieces)
{
    // A file is read in pieces of 4096 bytes from the text's start: U+1F600
    // as its two halves on either side of the first piece's end, with the
    // mark and without it.
    auto little_endian = [](const std::u16string& text) {
        std::string bytes;
        // Low byte first: the unit 0xD83D becomes 0x3D 0xD8.
        for (char16_t unit : text)
            bytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        return bytes;
    };
    const std::u16string pair = u"\U0001F600";
    const std::string face = "\xF0\x9F\x98\x80";
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> entries;
        // True where a message on standard error is expected, because the encoding had to be told
        // without a mark.
        bool unmarked;
    };
    // 2047 units are 4094 bytes, so the first half of the pair fills bytes 4094 and 4095 and the
    // second half opens the next piece. Without the mark ";c\n" takes three of those units, which
    // leaves 2044 for the entry.
    const Case cases[] = {
        {"with the mark", "\xFF\xFE" + little_endian(std::u16string(2047, u'x') + pair + u"\r\n>next\r\n"),
         {std::string(2047, 'x') + face, ">next"}, false},
        {"without it", little_endian(u";c\n" + std::u16string(2044, u'x') + pair + u"\n>next"),
         {std::string(2044, 'x') + face, ">next"}, true},
    };
    for (const Case& c : cases) {
        write("teko.cfg", c.file);
        MemoryRun run;
        ASSERT_TRUE(load_patterns(run.state, program)) << c.what;
        EXPECT_EQ(run.state.patterns.entries, c.entries) << c.what;
        EXPECT_EQ(run.errors().empty(), !c.unmarked) << c.what << run.errors();
    }
}

TEST_F(PatternFile, the_entries_given_a_second_form_are_kept_to_be_listed)
{
    write("teko.cfg", ">next\n続き\n한글\n\x91\xb1\n");
    MemoryRun run;
    ASSERT_TRUE(load_patterns(run.state, program));
    // Only "続き" is listed, and in its UTF-8 form: ">next" reads the same in both encodings, "한글"
    // has no CP932 form, and the last line is not UTF-8.
    EXPECT_EQ(run.state.pattern_second_forms, (std::vector<std::string>{"続き"}));
}

TEST_F(PatternFile, found_whatever_the_case_of_its_name)
{
    write("TEKO.CFG", ">next\n");
    MemoryRun run;
    ASSERT_TRUE(load_patterns(run.state, program));
    EXPECT_EQ(run.state.patterns.entries.size(), 1u);
    // The path kept is the derived one, in lower case, not the name found on the disk.
    EXPECT_EQ(run.state.pattern_path, program + ".cfg");
}

TEST_F(PatternFile, missing_or_unreadable_ends_the_run_naming_the_derived_path)
{
    // The missing file has to come first, since the directory made for the second round stays in
    // place.
    for (bool as_directory : {false, true}) {
        if (as_directory)
            fs::create_directory(directory / "teko.cfg");
        MemoryRun run;
        EXPECT_FALSE(load_patterns(run.state, program));
        // On standard error, with the system's reason.
        std::string said = run.errors();
        std::string expected = program + ".cfg\x82\xcd\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x69";
        // Only the start and the end of the message are fixed; the system's reason between them
        // differs from one system to another. On a message that is too short substr gives what
        // there is, and the comparison fails.
        EXPECT_EQ(said.substr(0, expected.size()), expected);
        EXPECT_TRUE(said.ends_with(std::string("\x81\x6a") + std::string(console_line_end))) << said;
        EXPECT_EQ(run.console(), "");
    }
}

TEST_F(PatternFile, a_program_path_without_extension_or_at_all)
{
    MemoryRun run;
    EXPECT_FALSE(load_patterns(run.state, ""));
    // The path is set even though loading failed, and an empty program path leaves just the
    // extension.
    EXPECT_EQ(run.state.pattern_path, ".cfg");
}

}  // namespace
}  // namespace teko
