// Lines on the built program: the line cases in one log, long pattern files
// handled as whole lines, and the cleaned file the log without its deleted
// lines, byte for byte, whatever its line ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "harness.h"
#include "line_cases.h"

namespace teko::e2e {
namespace {

// The text has already been through shift_jis, so callers append it to report_line output and pass
// the sum through console once. The count is that of report lines, blank lines deleted along with
// a prompt included.
std::string summary(int count)
{
    return shift_jis("\r\n  " + std::to_string(count) + " 行が一致し削除しました。\r\n");
}

// Also the mark the case tests compare with: a case whose out is exactly this text is expected to
// leave no a.SAV, any other must leave one.
const std::string nothing_deleted = shift_jis("\r\n  削除対象行はありませんでした。\r\n");

// The line cases, which the unit tests run over every path of the loop, in
// one log for one run: the file left and the report are the cases' own.
TEST(Lines, the_line_cases_in_one_log_come_out_as_each_says)
{
    test::AssembledLog log = test::assembled_log();
    Scratch scratch;
    scratch.write_patterns(log.pattern_file);
    scratch.write("a.LOG", log.input);
    RunResult result = scratch.run({"a.LOG"}, {.locale = shift_jis_locale});
    std::string out;
    // The expected report is built in the order of log.reports, one line for each deletion, so the
    // summary's count is simply their number.
    for (const test::Report& report : log.reports)
        out += report_line(report.number, report.shown);
    out += summary(static_cast<int>(log.reports.size()));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(same_bytes(result.out, console(out)));
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(same_bytes(scratch.read("a.LOG"), log.work));
    EXPECT_TRUE(same_bytes(scratch.read("a.SAV"), log.input));
    EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "a.SAV"}));
}

struct PatternLineCase {
    const char* name;
    std::string patterns;
    std::string input;
    std::string out;     // the console
    std::string result;  // the input's name afterwards
};

// Each input also holds a line that must stay, which would show a pattern line split or misread.
std::vector<PatternLineCase> pattern_line_cases()
{
    // 121 bytes in all. Were the entry cut after 119, its rest "bc" would be an entry of its own
    // and "bc here" would go. The report shows only the first 70 bytes of the deleted line.
    const std::string long_entry = std::string(119, 'a') + "bc";
    std::string sixty;
    std::string thousand;
    // The first 60 entries go into both strings, the others into thousand alone, so thousand runs
    // from e0: to e999: without a gap. The colon ends each number: without it e6 would also match
    // the line "e60: none", and e100 the line "e1000: none", which must both stay.
    for (int i = 0; i < 1000; ++i) {
        (i < 60 ? sixty : thousand) += "e" + std::to_string(i) + ":\r\n";
        if (i < 60)
            thousand += "e" + std::to_string(i) + ":\r\n";
    }
    return {
        {"the tail of a long comment is no entry", ";" + std::string(150, 'c') + "kill\r\n>next\r\n",
         "kill me\r\n>next\r\n", report_line(2, ">next") + summary(1), "kill me\r\n"},
        {"a comment of 119 bytes leaves no empty entry", ";" + std::string(118, 'c') + "\r\n>next\r\n",
         "keep\r\n>next\r\nkeep too\r\n", report_line(2, ">next") + summary(1), "keep\r\nkeep too\r\n"},
        {"a long pattern line is one entry", long_entry + "\r\n", "bc here\r\n" + long_entry + " tail\r\n",
         report_line(2, std::string(70, 'a')) + summary(1), "bc here\r\n"},
        {"an empty line between groups is no entry", "; prompts\r\n>next\r\n\r\n; more\r\n\n(Q)uit\r\n",
         "one\r\n>next\r\n\r\ntwo\r\n(Q)uit?\r\n",
         report_line(2, ">next") + report_line(3, "") + report_line(5, "(Q)uit?") + summary(3), "one\r\ntwo\r\n"},
        {"sixty entries all count", sixty, "e0: first\r\ne49: fiftieth\r\ne59: sixtieth\r\ne60: none\r\n",
         report_line(1, "e0: first") + report_line(2, "e49: fiftieth") + report_line(3, "e59: sixtieth") + summary(3),
         "e60: none\r\n"},
        {"a thousand entries all count", thousand, "e999: last\r\ne5: early\r\ne1000: none\r\n",
         report_line(1, "e999: last") + report_line(2, "e5: early") + summary(2), "e1000: none\r\n"},
    };
}

TEST(Lines, long_pattern_files_are_handled_whole)
{
    for (const PatternLineCase& c : pattern_line_cases()) {
        Scratch scratch;
        scratch.write_patterns(c.patterns);
        scratch.write("a.LOG", c.input);
        RunResult result = scratch.run({"a.LOG"}, {.locale = shift_jis_locale});
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.out, console(c.out)) << c.name;
        EXPECT_EQ(scratch.read("a.LOG"), c.result) << c.name;
        // A backup exists only where something was deleted; then it holds the input unchanged.
        if (c.out != nothing_deleted)
            EXPECT_EQ(scratch.read("a.SAV"), c.input) << c.name;
        else
            EXPECT_FALSE(scratch.exists("a.SAV")) << c.name;
        std::set<std::string> left = {"a.LOG"};
        if (c.out != nothing_deleted)
            left.insert("a.SAV");
        // The whole directory is compared, so a work file left behind fails the case too.
        EXPECT_EQ(names_in(scratch.work()), left) << c.name;
    }
}

struct LosslessCase {
    const char* name;
    std::string patterns;
    std::string input;
    std::string out;     // the console
    std::string result;  // the input's name afterwards
};

std::vector<LosslessCase> lossless_cases()
{
    const std::string utf8_prompt = "続きを読みますか";
    return {
        {"a UTF-8 log keeps its line ends", utf8_prompt + "\n",
         "ログ\n" + utf8_prompt + " [Y/n]\n\n本文\n",
         // TEKO.EXE writes a pipe in CP932 throughout, the excerpt converted.
         report_line(2, (windows_program ? shift_jis(utf8_prompt) : utf8_prompt) + " [Y/n]") + report_line(3, "") +
             summary(2),
         "ログ\n本文\n"},
        {"two logs joined by a 0x1A are both cleaned", ">next\r\n",
         "first\r\n>next\r\n\r\nlast\r\n\x1A" "first\r\n>next\r\n\r\nlast\r\n\x1A",
         report_line(2, ">next") + report_line(3, "") + report_line(6, ">next") + report_line(7, "") + summary(4),
         "first\r\nlast\r\n\x1A" "first\r\nlast\r\n\x1A"},
        {"a 0x1A still ends the pattern file", ">next\r\n\x1A" "kept\r\n", "kept\r\n>next\r\n",
         report_line(2, ">next") + summary(1), "kept\r\n"},
    };
}

TEST(Lossless, the_cleaned_file_is_the_log_without_its_deleted_lines)
{
    for (const LosslessCase& c : lossless_cases()) {
        Scratch scratch;
        scratch.write_patterns(c.patterns);
        scratch.write("a.LOG", c.input);
        RunResult result = scratch.run({"a.LOG"});
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.out, console(c.out)) << c.name;
        EXPECT_EQ(scratch.read("a.LOG"), c.result) << c.name;
        if (c.out != nothing_deleted) {
            EXPECT_EQ(scratch.read("a.SAV"), c.input) << c.name;
        }
        std::set<std::string> left = {"a.LOG"};
        if (c.out != nothing_deleted)
            left.insert("a.SAV");
        EXPECT_EQ(names_in(scratch.work()), left) << c.name;
    }
}

// What a user reviews a run with: diff shows the deleted lines and nothing
// else.
TEST(Lossless, diff_of_backup_and_cleaned_file_shows_only_the_deleted_lines)
{
    // Line ends are mixed on purpose: one rewritten in a kept line would make diff show that line
    // as changed.
    Scratch scratch;
    scratch.write("a.LOG", "one\n>next\n\ntwo\r\nthree\r\n>next\r\n\r\nfour\n");
    ASSERT_EQ(scratch.run({"a.LOG"}).status, 0);
    std::string command = "cd '" + scratch.work().string() + "' && diff a.SAV a.LOG";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string shown;
    char buffer[256];
    // Read to the end before pclose, so that diff is not cut off while it still writes.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        shown.append(buffer, got);
    // pclose gives a wait status with the exit code in its second byte: 1 << 8 is diff's exit 1,
    // where 0 would mean equal files and 2 << 8 trouble.
    EXPECT_EQ(pclose(pipe), 1 << 8) << "diff finds the files different";
    EXPECT_EQ(shown, "2,3d1\n< >next\n< \n6,7d3\n< >next\r\n< \r\n");
}

}  // namespace
}  // namespace teko::e2e
