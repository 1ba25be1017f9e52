// Calls on the log and the work file that fail (through the preloaded shim):
// a read in the middle of the log or at its end, a write to a full disk, a
// close, an fstat. A run
// whose input could not be read whole must end with status 1 and the log as
// it was, and every word it says must be true of the files left.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "harness.h"

namespace teko::e2e {
namespace {

// A prompt, its blank line and a kept line: 64 bytes, so that the blocks
// the program reads end between groups or inside them alike.
const std::string kept_line = std::string(53, 'k') + "\r\n";

std::string log_of(int groups)
{
    std::string text;
    for (int i = 0; i < groups; ++i)
        text += ">next\r\n\r\n" + kept_line;
    return text;
}

// What a whole run would report for log_of(groups), before its summary.
std::string report_of(int groups)
{
    std::string report;
    for (int i = 0; i < groups; ++i)
        report += report_line(3 * i + 1, ">next") + report_line(3 * i + 2, "");
    return report;
}

std::string cannot_read(const std::string& name)
{
    return name + shift_jis("を読み込めません（Input/output error）。\r\n");
}

std::string unchanged(const std::string& name)
{
    return shift_jis("  " + name + "は変更していません。\r\n");
}

// Read up to the point of failure, the report can have said only lines
// before it: a start of the whole run's report, cut at a line's end, and
// never the summary.
testing::AssertionResult report_cut_short(const std::string& out, const std::string& whole_report)
{
    if (!whole_report.starts_with(out))
        return testing::AssertionFailure() << "the report is not a start of the whole run's: "
                                           << same_bytes(out, whole_report.substr(0, out.size())).message();
    if (!out.empty() && out.back() != '\n')
        return testing::AssertionFailure() << "the report ends inside a line";
    return testing::AssertionSuccess();
}

TEST(ReadError, in_the_middle_of_the_log_or_at_its_end_ends_the_run_with_status_1_and_the_log_whole)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    struct Case {
        const char* what;
        int groups;
        std::vector<std::string> settings;
        bool dry_run;
    };
    // 1 MiB; and 4.5 MiB, which the program's second thread writes.
    const Case cases[] = {
        {"after 256 KiB", 16384, {"TEKO_SHIM_READ_FAILS_FROM=262144"}, false},
        {"at the end", 16384, {"TEKO_SHIM_READ_FAILS_FROM=end"}, false},
        {"after 256 KiB, named work file", 16384, {"TEKO_SHIM_READ_FAILS_FROM=262144", "TEKO_SHIM_NO_TMPFILE=1"}, false},
        {"after 3 MiB of a log the second thread writes", 73728, {"TEKO_SHIM_READ_FAILS_FROM=3145728"}, false},
        {"at the end, dry run", 16384, {"TEKO_SHIM_READ_FAILS_FROM=end"}, true},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        const std::string text = log_of(c.groups);
        scratch.write("a.LOG", text);
        std::vector<std::string> settings = c.settings;
        settings.push_back("TEKO_SHIM_READ_FAILS=a.LOG");
        std::vector<std::string> arguments = {"a.LOG"};
        if (c.dry_run)
            arguments.insert(arguments.begin(), "-n");
        RunResult result = scratch.run(arguments, {.environment = shim(settings)});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_TRUE(report_cut_short(result.out, console(report_of(c.groups)))) << c.what;
        // Said to be unchanged, and it is, with nothing beside it; the dry
        // run never changes anything and says only what failed.
        EXPECT_EQ(result.err, console(cannot_read("a.LOG") + (c.dry_run ? "" : unchanged("a.LOG")))) << c.what;
        EXPECT_TRUE(same_bytes(scratch.read("a.LOG"), text)) << c.what;
        EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"a.LOG"}) << c.what;
    }
}

TEST(ReadError, of_one_log_among_several_leaves_it_whole_and_the_others_are_cleaned)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    for (const char* from : {"262144", "end"}) {
        Scratch scratch;
        const std::string text = log_of(16384);
        scratch.write("a.LOG", log_text);
        scratch.write("b.LOG", text);
        scratch.write("c.LOG", log_text);
        RunResult result = scratch.run(
            {"a.LOG", "b.LOG", "c.LOG"},
            {.environment = shim({"TEKO_SHIM_READ_FAILS=b.LOG", std::string("TEKO_SHIM_READ_FAILS_FROM=") + from})});
        EXPECT_EQ(result.status, 1) << from;
        // a.LOG and c.LOG wait and are placed together at the end: their
        // summaries come then, each true of its file.
        auto summary = [&](const std::string& name) {
            return header(name) + shift_jis(summary_on_disk(scratch.work() / name, scratch.work() / backup_of(name),
                                                            log_text, filtered, 2, name));
        };
        const std::string before = console("a.LOG:\r\n" + report_lines + "b.LOG:\r\n");
        const std::string after = console("c.LOG:\r\n" + report_lines + summary("a.LOG") + summary("c.LOG"));
        ASSERT_GE(result.out.size(), before.size() + after.size()) << from;
        EXPECT_EQ(result.out.substr(0, before.size()), before) << from;
        EXPECT_EQ(result.out.substr(result.out.size() - after.size()), after) << from;
        EXPECT_TRUE(report_cut_short(result.out.substr(before.size(), result.out.size() - before.size() - after.size()),
                                     console(report_of(16384))))
            << from;
        EXPECT_EQ(result.err, console(cannot_read("b.LOG") + unchanged("b.LOG"))) << from;
        EXPECT_TRUE(same_bytes(scratch.read("b.LOG"), text)) << from;
        for (const char* name : {"a", "c"}) {
            EXPECT_EQ(scratch.read(std::string(name) + ".LOG"), filtered) << from << ": " << name;
            EXPECT_EQ(scratch.read(std::string(name) + ".SAV"), log_text) << from << ": " << name;
        }
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "a.SAV", "b.LOG", "c.LOG", "c.SAV"})) << from;
    }
}

TEST(ReadError, of_standard_input_says_the_output_is_incomplete)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    Scratch scratch;
    const std::string text = log_of(16384);
    scratch.write("in.LOG", text);
    RunResult result = scratch.run(
        {"-"}, {.environment = shim({"TEKO_SHIM_READ_FAILS=in.LOG", "TEKO_SHIM_READ_FAILS_FROM=262144"}),
                .input = (scratch.work() / "in.LOG").string()});
    EXPECT_EQ(result.status, 1);
    // The kept lines read before the failure, and no more.
    std::string kept;
    while (kept.size() < result.out.size())
        kept += kept_line;
    EXPECT_LT(result.out.size(), text.size());
    EXPECT_TRUE(same_bytes(result.out, kept.substr(0, result.out.size())));
    const std::string said = shift_jis("標準入力を読み込めません（Input/output error）。標準出力への出力は不完全です\r\n");
    ASSERT_TRUE(result.err.ends_with(console(said))) << result.err.size() << " bytes on standard error";
    EXPECT_TRUE(report_cut_short(result.err.substr(0, result.err.size() - console(said).size()), console(report_of(16384))));
    EXPECT_TRUE(same_bytes(scratch.read("in.LOG"), text));
    EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"in.LOG"});
}

// The disk fills while the work file is written: the run fails with status
// 1 and the log is left as it was, alone. What the report said is a start of
// the whole run's, without the summary.
TEST(WriteError, in_the_middle_of_the_log_ends_the_run_with_status_1_and_the_log_whole)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    struct Case {
        const char* what;
        int groups;
        std::vector<std::string> settings;
    };
    // The cleaned text of 1 MiB is 880 KiB, of 4.5 MiB (which the program's
    // second thread writes) 3.9 MiB.
    const Case cases[] = {
        {"after 256 KiB", 16384, {"TEKO_SHIM_WRITE_FAILS=#*", "TEKO_SHIM_WRITE_FAILS_FROM=262144"}},
        {"at the first byte", 16384, {"TEKO_SHIM_WRITE_FAILS=#*"}},
        {"after 256 KiB, named work file", 16384,
         {"TEKO_SHIM_NO_TMPFILE=1", "TEKO_SHIM_WRITE_FAILS=.teko-*", "TEKO_SHIM_WRITE_FAILS_FROM=262144"}},
        {"after 3 MiB of a log the second thread writes", 73728,
         {"TEKO_SHIM_WRITE_FAILS=#*", "TEKO_SHIM_WRITE_FAILS_FROM=3145728"}},
    };
    const std::string write_failed =
        shift_jis("削除後のテキストを書き込めません（" + disk_full_reason + "）。\r\n") + unchanged("a.LOG");
    for (const Case& c : cases) {
        Scratch scratch;
        const std::string text = log_of(c.groups);
        scratch.write("a.LOG", text);
        RunResult result = scratch.run({"a.LOG"}, {.environment = shim(c.settings)});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_TRUE(report_cut_short(result.out, console(report_of(c.groups)))) << c.what;
        EXPECT_EQ(result.err, console(write_failed)) << c.what;
        EXPECT_TRUE(same_bytes(scratch.read("a.LOG"), text)) << c.what;
        EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"a.LOG"}) << c.what;
    }
}

// A close that fails on the work file may be a write the file system could
// not do (NFS says so at close): the text is not known to be whole, so it is
// not placed. On the log, only read, it loses nothing.
TEST(FailingCalls, a_close_that_fails_on_the_work_file_places_nothing_and_on_the_log_is_no_failure)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    const std::string write_failed =
        shift_jis("削除後のテキストを書き込めません（Input/output error）。\r\n") + unchanged("a.LOG");
    struct Case {
        const char* what;
        std::vector<std::string> settings;
        bool cleaned;
    };
    const Case cases[] = {
        {"the unnamed work file", {"TEKO_SHIM_CLOSE_FAILS=#*"}, false},
        {"the named work file", {"TEKO_SHIM_NO_TMPFILE=1", "TEKO_SHIM_CLOSE_FAILS=.teko-*"}, false},
        {"the log", {"TEKO_SHIM_CLOSE_FAILS=a.LOG"}, true},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        RunResult result = scratch.run({"a.LOG"}, {.environment = shim(c.settings)});
        EXPECT_EQ(result.status, c.cleaned ? 0 : 1) << c.what;
        EXPECT_EQ(result.out, console(c.cleaned ? cleaned : report_lines)) << c.what;
        EXPECT_EQ(result.err, c.cleaned ? "" : console(write_failed)) << c.what;
        EXPECT_EQ(scratch.read("a.LOG"), c.cleaned ? filtered : log_text) << c.what;
        if (c.cleaned) {
            EXPECT_EQ(scratch.read("a.SAV"), log_text) << c.what;
        }
        std::set<std::string> left = {"a.LOG"};
        if (c.cleaned)
            left.insert("a.SAV");
        EXPECT_EQ(names_in(scratch.work()), left) << c.what;
    }
}

// An fstat that fails on the log keeps it from being opened; on the
// unnamed work file, from being made. (On a named one the name cannot be
// shown to be the file's own without it, so it is not removed.)
TEST(FailingCalls, an_fstat_that_fails_on_the_log_or_the_work_file_changes_nothing)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    struct Case {
        const char* what;
        std::string setting;
        std::string err;
    };
    const Case cases[] = {
        {"the log", "TEKO_SHIM_FSTAT_FAILS=a.LOG", "a.LOG" + shift_jis("はオープンできません（Input/output error）\r\n")},
        {"the unnamed work file", "TEKO_SHIM_FSTAT_FAILS=#*",
         shift_jis(".に作業ファイルを作れません（Input/output error）。\r\n") + unchanged("a.LOG")},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        RunResult result = scratch.run({"a.LOG"}, {.environment = shim({c.setting})});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(result.err, console(c.err)) << c.what;
        EXPECT_EQ(scratch.read("a.LOG"), log_text) << c.what;
        EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"a.LOG"}) << c.what;
    }
}

}  // namespace
}  // namespace teko::e2e
