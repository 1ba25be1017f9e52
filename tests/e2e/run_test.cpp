// Whole runs of the program seen from the console: the help screen, the
// report and the summary, in Shift_JIS and in UTF-8.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "harness.h"

namespace teko::e2e {
namespace {

const std::string sample_log = fixture("../../examples/0416.LOG");

TEST(Help, shown_with_status_1_and_no_work_file_when_the_input_is_missing_or_unreadable)
{
    Scratch scratch;
    fs::create_directory(scratch.work() / "folder");
    ASSERT_EQ(mkfifo((scratch.work() / "pipe").c_str(), 0600), 0);
    // NUL is the null device on Windows and a missing name elsewhere.
    const std::vector<std::vector<std::string>> calls = {{}, {"NOSUCH.LOG"}, {"folder"}, {"pipe"}, {"NUL"}};
    for (const auto& arguments : calls) {
        RunResult result = scratch.run(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, fixture("help.sjis"));
        EXPECT_FALSE(scratch.exists("teko.out"));
    }
}

TEST(Help, in_utf8_for_a_utf8_locale)
{
    if (windows_program)
        GTEST_SKIP() << "TEKO.EXE takes its encoding from the console, not the locale: UTF-8 only for a "
                        "console on code page 65001, Shift_JIS for a pipe (unit test WindowsConsole)";
    Scratch scratch;
    RunResult result = scratch.run({}, {.locale = "C.UTF-8"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, fixture("help.utf8"));
}

TEST(Run, sample_log_is_filtered_reported_and_backed_up)
{
    for (const char* locale : {"C", "C.UTF-8"}) {
        Scratch scratch;
        scratch.write("0416.LOG", sample_log);
        RunResult result = scratch.run({"0416.LOG"}, {.locale = locale});
        EXPECT_EQ(result.status, 0);
        // TEKO.EXE writes Shift_JIS to a pipe whatever the locale.
        bool utf8 = locale[1] != '\0' && !windows_program;
        EXPECT_EQ(result.out, fixture(std::string("0416.console.") + (utf8 ? "utf8" : "sjis")));
        EXPECT_EQ(scratch.read("0416.LOG"), fixture("0416.filtered"));
        EXPECT_EQ(scratch.read("0416.SAV"), sample_log);
        EXPECT_FALSE(scratch.exists("teko.out"));
    }
}

TEST(Run, input_bytes_in_report_lines_pass_unchanged_in_a_utf8_locale)
{
    Scratch scratch;
    scratch.write_patterns("\x81\x84\r\n");  // a Shift_JIS prompt, not valid UTF-8
    scratch.write("a.LOG", "\x81\x84\x82\xa0\r\nkept\r\n");
    RunResult result = scratch.run({"a.LOG"}, {.locale = "C.UTF-8"});
    EXPECT_EQ(result.status, 0);
    // TEKO.EXE writes its own texts to a pipe in Shift_JIS whatever the
    // locale; the input's bytes pass unchanged all the same.
    std::string summary = "\r\n  1 行が一致し削除しました。\r\n";
    EXPECT_EQ(result.out, "    1: \x81\x84\x82\xa0" + std::string(66, ' ') + "\r\n" +
                              (windows_program ? shift_jis(summary) : summary));
    EXPECT_EQ(scratch.read("a.LOG"), "kept\r\n");
}

TEST(Run, nothing_to_delete_leaves_every_file_as_it_was)
{
    Scratch scratch;
    scratch.write("a.LOG", "no prompt here\n");
    scratch.write("a.SAV", "an older backup\n");
    RunResult result = scratch.run({"a.LOG"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, shift_jis("\r\n  削除対象行はありませんでした。\r\n"));
    EXPECT_EQ(scratch.read("a.LOG"), "no prompt here\n");
    EXPECT_EQ(scratch.read("a.SAV"), "an older backup\n");
    EXPECT_FALSE(scratch.exists("teko.out"));
}

TEST(PatternFile, missing_one_is_named_and_leaves_an_empty_work_file)
{
    for (bool as_directory : {false, true}) {
        Scratch scratch;
        fs::remove(scratch.pattern_path());
        if (as_directory)
            fs::create_directory(scratch.pattern_path());
        scratch.write("a.LOG", ">next\n");
        RunResult result = scratch.run({"a.LOG"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, program_view(scratch.pattern_path()) + shift_jis("はオープンできません\r\n"));
        EXPECT_EQ(scratch.read("a.LOG"), ">next\n");
        ASSERT_TRUE(scratch.exists("teko.out"));
        EXPECT_EQ(scratch.read("teko.out"), "");
    }
}

TEST(PatternFile, upper_case_name_from_the_help_screen_is_found)
{
    // On Windows the system's own lookup ignores case; elsewhere the program's.
    Scratch scratch;
    fs::remove(scratch.pattern_path());
    std::ofstream(scratch.root() / "bin" / "TEKO.CFG", std::ios::binary) << "kill\r\n";
    scratch.write("a.LOG", "kill me\nkeep\n");
    RunResult result = scratch.run({"a.LOG"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(scratch.read("a.LOG"), "keep\r\n");
}

TEST(PatternFile, found_beside_the_real_executable_whatever_it_was_called)
{
    if (windows_program)
        GTEST_SKIP() << "wine starts TEKO.EXE itself and shows a symbolic link as the file it names";
    Scratch scratch;
    scratch.write_patterns("kill\r\n");
    fs::create_directory(scratch.root() / "elsewhere");
    fs::create_symlink(scratch.program(), scratch.root() / "elsewhere" / "teko");
    std::ofstream(scratch.root() / "elsewhere" / "teko.cfg", std::ios::binary) << "keep\r\n";
    const RunOptions calls[] = {{.argument_0 = "no/such/place.exe"},
                                {.program = (scratch.root() / "elsewhere" / "teko").string()}};
    for (const RunOptions& options : calls) {
        scratch.write("a.LOG", "kill me\nkeep\n");
        fs::remove(scratch.work() / "a.SAV");
        RunResult result = scratch.run({"a.LOG"}, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(scratch.read("a.LOG"), "keep\r\n");
    }
}

// The Debian package keeps the pattern file under /etc and a link to it
// beside the program, so the file is opened through the link.
TEST(PatternFile, a_link_in_its_place_is_followed)
{
    if (windows_program)
        GTEST_SKIP() << "wine shows a symbolic link as the file it names";
    Scratch scratch;
    fs::create_directory(scratch.root() / "etc");
    std::ofstream(scratch.root() / "etc" / pattern_name, std::ios::binary) << "kill\r\n";
    fs::remove(scratch.pattern_path());
    fs::create_symlink(scratch.root() / "etc" / pattern_name, scratch.pattern_path());
    scratch.write("a.LOG", "kill me\nkeep\n");
    RunResult result = scratch.run({"a.LOG"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(scratch.read("a.LOG"), "keep\r\n");
}

TEST(PatternFile, empty_entry_deletes_every_line)
{
    Scratch scratch;
    scratch.write_patterns("; everything\r\n\r\n");
    scratch.write("a.LOG", "one\ntwo\n");
    RunResult result = scratch.run({"a.LOG"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(scratch.read("a.LOG"), "");
    EXPECT_EQ(scratch.read("a.SAV"), "one\ntwo\n");
}

}  // namespace
}  // namespace teko::e2e
