// Inputs no log should have but a disk may hold: huge lines, one without a
// line feed, nothing but carriage returns, an end-of-text mark first, and a
// pattern file of thousands of lines. Each must end in an ordinary run.
#include <gtest/gtest.h>

#include <fstream>

#include "harness.h"
#include "running.h"

namespace teko::e2e {
namespace {

const std::string nothing_deleted = "\r\n  削除対象行はありませんでした。\r\n";

// True when the file holds `head` followed by `fill` up to `size` bytes,
// read piece by piece so the test never holds the whole file.
bool holds_line(const fs::path& path, const std::string& head, char fill, std::size_t size)
{
    std::ifstream in(path, std::ios::binary);
    std::string start(head.size(), '\0');
    if (!in.read(start.data(), static_cast<std::streamsize>(start.size())) || start != head)
        return false;
    std::size_t seen = head.size();
    std::string block(1 << 20, '\0');
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        std::size_t got = static_cast<std::size_t>(in.gcount());
        if (block.find_first_not_of(fill) < got)
            return false;
        seen += got;
    }
    return seen == size;
}

TEST(OddInput, lines_of_32_MiB_go_or_stay_whole_in_small_memory)
{
#if defined(TEKO_THREAD_SANITIZED)
    GTEST_SKIP() << "ThreadSanitizer's shadow memory grows with every page the program touches";
#endif
    constexpr std::size_t half = std::size_t{32} << 20;
    Scratch scratch;
    const std::string head = ">next";
    {
        // A prompt line of 32 MiB, then a line of 32 MiB without a line feed.
        std::ofstream out(scratch.work() / "big.LOG", std::ios::binary);
        out << head;
        std::string block(1 << 20, 'x');
        for (std::size_t left = half - head.size(); left > 0;) {
            std::size_t piece = std::min(left, block.size());
            out.write(block.data(), static_cast<std::streamsize>(piece));
            left -= piece;
        }
        out << "\r\n";
        block.assign(1 << 20, 'y');
        for (std::size_t left = half; left > 0; left -= block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    scratch.write("small.LOG", "x\n");

    // A bound on memory, not a measure of it: holding a line, or even a
    // good part of it, breaks the bound many times over. The peak of a
    // two-byte file says what the process costs before reading anything.
    Running small(scratch, {"small.LOG"}, {}, true);
    ASSERT_EQ(small.finish().status, 0);
    Running big(scratch, {"big.LOG"}, {}, true);
    RunResult result = big.finish();
    ASSERT_GT(big.peak_kib(), 0);
    RecordProperty("peak_kib", std::to_string(big.peak_kib()));
    EXPECT_LT(big.peak_kib() - small.peak_kib(), 8 * 1024)
        << "peak " << big.peak_kib() << " KiB, against " << small.peak_kib() << " KiB for a two-byte file";
    // Under wine the peak is mostly wine's own, some 15 MiB that move from
    // run to run, so only the growth over the two-byte file says anything.
    if (!windows_program) {
        EXPECT_LT(big.peak_kib(), 16 * 1024) << "peak " << big.peak_kib() << " KiB";
    }

    // The prompt line is deleted whole and the long last line kept whole.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, console(report_line(1, head + std::string(65, 'x')) + shift_jis("\r\n  1 行が一致し削除しました。\r\n")));
    EXPECT_EQ(fs::file_size(scratch.work() / "big.SAV"), 2 * half + 2);
    EXPECT_TRUE(holds_line(scratch.work() / "big.LOG", std::string(), 'y', half));
    EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"big.LOG", "big.SAV", "small.LOG"}));
}

TEST(OddInput, nothing_to_read_leaves_the_input_alone)
{
    struct Case {
        const char* name;
        std::string input;
        std::string warning;
    };
    // Carriage returns and not one line feed: one line, and a warning.
    const std::string one_line = "  このファイルには LF の改行がなく CR だけがあるので、全体を 1 行として読みました。\r\n";
    const Case cases[] = {
        {"only carriage returns", std::string((1 << 20) + 7, '\r'), one_line},
        {"old Macintosh line ends", "one\r>next\rtwo\r", one_line},
        {"end of text first", "\x1A>next\r\n\r\nkept\r\n", ""},
        {"carriage returns, then end of text", "\r\r\r\x1A>next\r\n", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write_patterns(">next\r\n");
        scratch.write("a.LOG", c.input);
        RunResult result = scratch.run({"a.LOG"});
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.out, console(shift_jis(nothing_deleted))) << c.name;
        EXPECT_EQ(result.err, console(shift_jis(c.warning))) << c.name;
        EXPECT_EQ(scratch.read("a.LOG"), c.input) << c.name;
        EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"a.LOG"}) << c.name;
        EXPECT_FALSE(scratch.exists("a.SAV")) << c.name;
    }
}

std::string numbered(int i)
{
    std::string digits = std::to_string(i);
    return "p" + std::string(5 - digits.size(), '0') + digits;
}

TEST(PatternFile, of_ten_thousand_lines)
{
    struct Case {
        const char* name;
        std::string patterns;
        std::string input;
        std::string out;
        std::string left;
    };
    std::string entries;
    for (int i = 0; i < 10000; ++i)
        entries += numbered(i) + "\r\n";
    std::string comments;
    for (int i = 0; i < 9999; ++i)
        comments += ";" + numbered(i) + "\r\n";
    const std::string input = "p00000 first\r\np00049\r\np00050 past the old limit\r\np09999\r\n>next\r\n";
    const Case cases[] = {
        {"ten thousand entries: every one counts", entries, input,
         report_line(1, "p00000 first") + report_line(2, "p00049") + report_line(3, "p00050 past the old limit") +
             report_line(4, "p09999") + shift_jis("\r\n  4 行が一致し削除しました。\r\n"),
         ">next\r\n"},
        {"comments are no entries", comments + ">next", input,
         report_line(5, ">next") + shift_jis("\r\n  1 行が一致し削除しました。\r\n"),
         "p00000 first\r\np00049\r\np00050 past the old limit\r\np09999\r\n"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write_patterns(c.patterns);
        scratch.write("a.LOG", c.input);
        RunResult result = scratch.run({"a.LOG"});
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(result.out, console(c.out)) << c.name;
        EXPECT_EQ(scratch.read("a.LOG"), c.left) << c.name;
        EXPECT_EQ(scratch.read("a.SAV"), c.input) << c.name;
    }
}

}  // namespace
}  // namespace teko::e2e
