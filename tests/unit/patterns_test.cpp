// Reading the pattern file: comments, the limit of 50 entries, entries kept
// byte for byte, and a file that cannot be found or read.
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

class PatternFile : public testing::Test {
protected:
    void SetUp() override
    {
        directory = test::make_scratch_directory("teko-patterns-");
        program = (directory / "teko").string();
    }
    void TearDown() override { fs::remove_all(directory); }

    void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(directory / name, std::ios::binary) << bytes;
    }

    std::string entry(const RunState& state, int slot)
    {
        const RecordBuffer& stored = state.patterns.entries[slot];
        return std::string(reinterpret_cast<const char*>(stored.bytes), state.patterns.matching_length[slot]);
    }

    fs::path directory;
    std::string program;
};

TEST_F(PatternFile, comments_are_skipped_and_entries_kept_byte_for_byte)
{
    write("teko.cfg", "; comment\r\n;>next\r\n>next\r\n ;x\r\n  >next\n\r\n>last");
    MemoryRun run;
    ASSERT_TRUE(load_patterns(run.state, program));
    ASSERT_EQ(run.state.pattern_count, 5);
    EXPECT_EQ(entry(run.state, 0), ">next");
    EXPECT_EQ(entry(run.state, 1), " ;x");
    EXPECT_EQ(entry(run.state, 2), "  >next");
    EXPECT_EQ(entry(run.state, 3), "") << "an empty line is an entry that matches everything";
    EXPECT_EQ(entry(run.state, 4), ">last") << "a last line without a line feed";
    EXPECT_TRUE(run.state.patterns.has_empty_entry);
    EXPECT_EQ(run.console(), "");
}

TEST_F(PatternFile, only_the_first_fifty_entries_count_and_keep_their_second_forms)
{
    // Comments between the entries do not count; in a UTF-8 file each of the
    // fifty also has its CP932 form.
    struct Case {
        const char* line_start;
        int stored;
        std::string fiftieth;
        std::string last;
    };
    const Case cases[] = {{";c\n", max_patterns, "49", "49"}, {"続", 2 * max_patterns, "続49", "\x91\xb1" "49"}};
    for (const Case& c : cases) {
        std::string bytes;
        for (int i = 0; i < 60; ++i)
            bytes += c.line_start + std::to_string(i) + "\n";
        write("teko.cfg", bytes);
        MemoryRun run;
        ASSERT_TRUE(load_patterns(run.state, program));
        ASSERT_EQ(run.state.pattern_count, c.stored);
        EXPECT_EQ(entry(run.state, max_patterns - 1), c.fiftieth);
        EXPECT_EQ(entry(run.state, c.stored - 1), c.last);
    }
}

TEST_F(PatternFile, a_long_line_becomes_two_entries)
{
    write("teko.cfg", std::string(119, 'a') + "bc\n");
    MemoryRun run;
    ASSERT_TRUE(load_patterns(run.state, program));
    ASSERT_EQ(run.state.pattern_count, 2);
    EXPECT_EQ(entry(run.state, 0), std::string(119, 'a'));
    EXPECT_EQ(entry(run.state, 1), "bc");
}

TEST_F(PatternFile, saved_as_utf8_each_entry_also_gets_its_cp932_form)
{
    const std::string sjis_prompt = "\x91\xb1\x82\xab\x82\xf0\x93\xc7\x82\xdd\x82\xdc\x82\xb7\x82\xa9";
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"UTF-8 without a mark", "; 注釈\r\n続きを読みますか\r\n>next\r\n",
         {"続きを読みますか", ">next", sjis_prompt}},
        {"a mark before a comment", "\xEF\xBB\xBF; comment\r\n続きを読みますか\r\n", {"続きを読みますか", sjis_prompt}},
        {"a mark before an entry", "\xEF\xBB\xBF>next\r\n", {">next"}},
        {"only a mark", "\xEF\xBB\xBF", {}},
        {"a mark, then an empty line", "\xEF\xBB\xBF\r\n", {""}},
        {"the wave dash either way", "〜\n～\n", {"〜", "～", "\x81\x60", "\x81\x60"}},
        {"a character CP932 lacks", "한글\n続\n", {"한글", "続", "\x91\xb1"}},
        {"Shift_JIS, byte for byte", sjis_prompt + "\r\n", {sjis_prompt}},
        {"Shift_JIS that happens to hold a mark later", ">next\n\xEF\xBB\xBF\n", {">next", "\xEF\xBB\xBF"}},
        {"UTF-8 but for one byte", "続\n\xff\n", {"続", "\xff"}},
        {"UTF-8 split by the record limit", std::string(118, 'a') + "続\n",
         {std::string(118, 'a') + "\xe7", "\xb6\x9a"}},
    };
    for (const Case& c : cases) {
        write("teko.cfg", c.file);
        MemoryRun run;
        ASSERT_TRUE(load_patterns(run.state, program)) << c.what;
        std::vector<std::string> entries;
        for (int slot = 0; slot < run.state.pattern_count; ++slot)
            entries.push_back(entry(run.state, slot));
        EXPECT_EQ(entries, c.entries) << c.what;
    }
}

TEST_F(PatternFile, found_whatever_the_case_of_its_name)
{
    write("TEKO.CFG", ">next\n");
    MemoryRun run;
    ASSERT_TRUE(load_patterns(run.state, program));
    EXPECT_EQ(run.state.pattern_count, 1);
    EXPECT_EQ(run.state.pattern_path, program + ".cfg");
}

TEST_F(PatternFile, missing_or_unreadable_ends_the_run_naming_the_derived_path)
{
    for (bool as_directory : {false, true}) {
        if (as_directory)
            fs::create_directory(directory / "teko.cfg");
        MemoryRun run;
        EXPECT_FALSE(load_patterns(run.state, program));
        EXPECT_EQ(run.state.exit_status, 1);
        EXPECT_EQ(run.console(), program + ".cfg\x82\xcd\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\r\n");
    }
}

TEST_F(PatternFile, a_program_path_without_extension_or_at_all)
{
    MemoryRun run;
    set_program_prefix(run.state, (directory / "bin.d" / "teko").string());
    EXPECT_EQ(run.state.program_prefix, (directory / "bin.d" / "teko").string());
    set_program_prefix(run.state, "C:\\BIN\\TEKO.EXE");
    EXPECT_EQ(run.state.program_prefix, "C:\\BIN\\TEKO");
    EXPECT_FALSE(load_patterns(run.state, ""));
    EXPECT_EQ(run.state.pattern_path, ".cfg");
}

}  // namespace
}  // namespace teko
