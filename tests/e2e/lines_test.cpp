// Long lines and long pattern files on the built program: each way the old
// 119-byte records lost or mangled text, now handled as whole lines.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace teko::e2e {
namespace {

std::string report_line(int number, const std::string& excerpt)
{
    std::string digits = std::to_string(number);
    return std::string(5 - digits.size(), ' ') + digits + ": " + excerpt + std::string(70 - excerpt.size(), ' ') +
           "\r\n";
}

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
        EXPECT_FALSE(scratch.exists("teko.out")) << c.name;
    }
}

}  // namespace
}  // namespace teko::e2e
