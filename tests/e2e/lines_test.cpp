// Lines on the built program: long lines and long pattern files handled as
// whole lines, and the cleaned file the log without its deleted lines, byte
// for byte, whatever its line ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "harness.h"

namespace teko::e2e {
namespace {

std::string summary(int count)
{
    return shift_jis("\r\n  " + std::to_string(count) + " 行が一致し削除しました。\r\n");
}

const std::string nothing_deleted = shift_jis("\r\n  削除対象行はありませんでした。\r\n");

struct LineCase {
    const char* name;
    std::string patterns;
    std::string input;
    std::string out;     // the console
    std::string result;  // the input's name afterwards
};

std::vector<LineCase> line_cases()
{
    const std::string x119(119, 'x');
    const std::string prompt_119 = ">next" + std::string(114, 'y');
    const std::string prompt_120 = ">next" + std::string(115, 'y');
    const std::string excerpt = ">next" + std::string(65, 'y');
    const std::string long_entry = std::string(119, 'a') + "bc";
    std::string sixty;
    std::string thousand;
    for (int i = 0; i < 1000; ++i) {
        (i < 60 ? sixty : thousand) += "e" + std::to_string(i) + ":\r\n";
        if (i < 60)
            thousand += "e" + std::to_string(i) + ":\r\n";
    }
    return {
        {"prompt text after 119 bytes stays in its line", ">next\r\n", x119 + ">next is what I typed\r\nend\r\n",
         nothing_deleted, x119 + ">next is what I typed\r\nend\r\n"},
        {"a prompt line of 120 bytes goes whole", ">next\r\n", prompt_120 + "\r\nkept\r\n",
         report_line(1, excerpt) + summary(1), "kept\r\n"},
        {"a prompt line of 119 bytes takes its blank line with it", ">next\r\n", prompt_119 + "\r\n\r\nkept\r\n",
         report_line(1, excerpt) + report_line(2, "") + summary(2), "kept\r\n"},
        {"line numbers after a long line are the file's", ">next\r\n",
         std::string(300, 'z') + "\r\n" + std::string(250, 'w') + "\r\n>next\r\n\r\nend\r\n",
         report_line(3, ">next") + report_line(4, "") + summary(2),
         std::string(300, 'z') + "\r\n" + std::string(250, 'w') + "\r\nend\r\n"},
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

TEST(Lines, long_lines_and_long_pattern_files_are_handled_whole)
{
    for (const LineCase& c : line_cases()) {
        Scratch scratch;
        scratch.write_patterns(c.patterns);
        scratch.write("a.LOG", c.input);
        RunResult result = scratch.run({"a.LOG"}, {.locale = shift_jis_locale});
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.out, console(c.out)) << c.name;
        EXPECT_EQ(scratch.read("a.LOG"), c.result) << c.name;
        if (c.out != nothing_deleted)
            EXPECT_EQ(scratch.read("a.SAV"), c.input) << c.name;
        else
            EXPECT_FALSE(scratch.exists("a.SAV")) << c.name;
        std::set<std::string> left = {"a.LOG"};
        if (c.out != nothing_deleted)
            left.insert("a.SAV");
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
        {"an LF log keeps its line ends", ">next\r\n", "one\n>next\n\ntwo\n>next (Q)uit\nthree\n",
         report_line(2, ">next") + report_line(3, "") + report_line(5, ">next (Q)uit") + summary(3),
         "one\ntwo\nthree\n"},
        {"a UTF-8 log keeps its line ends", utf8_prompt + "\n",
         "ログ\n" + utf8_prompt + " [Y/n]\n\n本文\n",
         // TEKO.EXE writes a pipe in CP932 throughout, the excerpt converted.
         report_line(2, (windows_program ? shift_jis(utf8_prompt) : utf8_prompt) + " [Y/n]") + report_line(3, "") +
             summary(2),
         "ログ\n本文\n"},
        {"lone CRs, mixed line ends and a trailing 0x1A stay",
         ">next\r\n", "a\rb\r\n>next\r\r\n\r\r\nc\r\rd\ne\r\n\x1A",
         report_line(2, ">next") + report_line(3, "") + summary(2), "a\rb\r\nc\r\rd\ne\r\n\x1A"},
        {"two logs joined by a 0x1A are both cleaned", ">next\r\n",
         "first\r\n>next\r\n\r\nlast\r\n\x1A" "first\r\n>next\r\n\r\nlast\r\n\x1A",
         report_line(2, ">next") + report_line(3, "") + report_line(6, ">next") + report_line(7, "") + summary(4),
         "first\r\nlast\r\n\x1A" "first\r\nlast\r\n\x1A"},
        {"a line that begins with 0x1A is no prompt", ">next\r\n", "kept\r\n\x1A>next\r\n",
         nothing_deleted, "kept\r\n\x1A>next\r\n"},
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
    Scratch scratch;
    scratch.write("a.LOG", "one\n>next\n\ntwo\r\nthree\r\n>next\r\n\r\nfour\n");
    ASSERT_EQ(scratch.run({"a.LOG"}).status, 0);
    std::string command = "cd '" + scratch.work().string() + "' && diff a.SAV a.LOG";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string shown;
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        shown.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 1 << 8) << "diff finds the files different";
    EXPECT_EQ(shown, "2,3d1\n< >next\n< \n6,7d3\n< >next\r\n< \r\n");
}

}  // namespace
}  // namespace teko::e2e
