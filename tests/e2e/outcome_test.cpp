// What a call says of each log must be what the files on disk show: the
// summaries, the advice for a taken backup name, and what standard error
// says when standard output fails or was closed.
#include <gtest/gtest.h>

#include <set>

#include "harness.h"

namespace teko::e2e {
namespace {

std::string output_failure(const std::string& reason)
{
    return shift_jis("標準出力に書き込めません（" + reason + "）。\r\n");
}

const std::string dry_run_unchanged = shift_jis("  試しの実行（-n）なので、どのファイルも変更していません。\r\n");

TEST(Outcome, output_that_is_the_point_of_the_call_fails_it_when_it_cannot_be_written)
{
    // The help screen, the version and a dry run's prediction are all the
    // call makes: into a full device, or a standard output closed when the
    // program started, they are lost, and the call must fail and say so.
    struct Case {
        std::vector<std::string> arguments;
        std::string said_after;
    };
    const Case cases[] = {
        {{"--help"}, ""},
        {{"-V"}, ""},
        {{"-n", "a.LOG"}, dry_run_unchanged},
        {{"-n", "a.LOG", "b.LOG"}, dry_run_unchanged + shift_jis("残りの 1 個のファイルは処理していません\r\n")},
    };
    for (bool closed : {false, true}) {
        if (closed && windows_program)
            continue;  // wine opens its own standard handles whatever the host's descriptors are
        for (const Case& c : cases) {
            std::string what = c.arguments[0] + (c.arguments.size() > 2 ? " two" : "") + (closed ? " closed" : " full");
            Scratch scratch;
            scratch.write("a.LOG", log_text);
            scratch.write("b.LOG", log_text);
            RunResult result;
            if (closed) {
                std::string command = "exec '" + scratch.program().string() + "'";
                for (const std::string& argument : c.arguments)
                    command += " '" + argument + "'";
                result = scratch.run({"-c", command + " >&-"}, {.program = "/bin/sh", .argument_0 = "sh"});
            } else {
                result = scratch.run(c.arguments, {.output = "/dev/full"});
            }
            EXPECT_EQ(result.status, 1) << what;
            // A closed output has nothing to take what was not said yet; a
            // full one took nothing.
            std::string said = closed ? output_failure("Bad file descriptor") + (c.arguments[0] == "-n" ? dry_run_unchanged : "")
                                      : output_failure(disk_full_reason) + c.said_after;
            EXPECT_EQ(result.err, console(said)) << what;
            EXPECT_EQ(scratch.read("a.LOG"), log_text) << what;
            EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "b.LOG"})) << what;
        }
    }
}

TEST(Outcome, a_summary_that_standard_output_cannot_take_is_said_on_standard_error_as_the_files_show)
{
    // Quiet, no report comes before the placing: the summaries meet the
    // full device after it, and standard error names each log cleaned.
    // b.SAV is taken: b.LOG keeps its text, and says so itself.
    Scratch scratch;
    for (const char* name : {"a.LOG", "b.LOG", "c.LOG"})
        scratch.write(name, log_text);
    scratch.write("b.SAV", log_text);
    scratch.write("plain.LOG", "nothing to delete\r\n");
    RunResult one = scratch.run({"-q", "a.LOG"}, {.output = "/dev/full"});
    EXPECT_EQ(one.status, 1);
    ASSERT_EQ(scratch.read("a.LOG"), filtered);
    ASSERT_EQ(scratch.read("a.SAV"), log_text);
    EXPECT_EQ(one.err, console(output_failure(disk_full_reason) + shift_jis("  a.LOGは 2 行を削除して置き換えました。\r\n")));

    // A log with nothing to delete is as it was; a dry run changed nothing.
    RunResult plain = scratch.run({"-q", "plain.LOG"}, {.output = "/dev/full"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err, console(output_failure(disk_full_reason) + shift_jis("  plain.LOGは変更していません。\r\n")));
    RunResult dry = scratch.run({"-n", "c.LOG"}, {.output = "/dev/full"});
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(dry.err, console(output_failure(disk_full_reason) + dry_run_unchanged));
    EXPECT_EQ(scratch.read("c.LOG"), log_text);

    RunResult several = scratch.run({"-q", "b.LOG", "c.LOG"}, {.output = "/dev/full"});
    EXPECT_EQ(several.status, 1);
    ASSERT_EQ(scratch.read("b.LOG"), log_text);
    // On Windows each log is placed at its run's end, and the call ends at
    // the first summary that cannot be written, before c.LOG is opened.
    ASSERT_EQ(scratch.read("c.LOG"), windows_program ? log_text : filtered);
    ASSERT_EQ(scratch.exists("c.SAV"), !windows_program);
    const std::string b_kept = shift_jis("  b.SAVは既にあります。\r\n  b.LOGは変更していません。\r\n" + keep_backup_advice("b.SAV"));
    EXPECT_EQ(several.err,
              console(windows_program
                          ? b_kept + output_failure(disk_full_reason) +
                                shift_jis("  b.LOGは変更していません。\r\n残りの 1 個のファイルは処理していません\r\n")
                          : "b.LOG:\r\n" + b_kept + output_failure(disk_full_reason) +
                                shift_jis("  c.LOGは 2 行を削除して置き換えました。\r\n")));
}

TEST(Outcome, two_names_of_one_call_that_share_a_backup_name_are_told_apart)
{
    // x.LOG and x.TXT share x.SAV: once x.LOG is cleaned, x.SAV is its
    // original, and x.TXT must not be advised to move or delete it as some
    // earlier run's. With x.SAV there before, both are told it holds an
    // earlier original.
    for (bool old_backup : {false, true}) {
        Scratch scratch;
        scratch.write("x.LOG", log_text);
        scratch.write("x.TXT", log_text + "more\r\n");
        if (old_backup)
            scratch.write("x.SAV", "older backup\r\n");
        RunResult result = scratch.run({"x.LOG", "x.TXT"});
        EXPECT_EQ(result.status, 255) << old_backup;
        EXPECT_EQ(scratch.read("x.TXT"), log_text + "more\r\n") << old_backup;
        std::string taken = "  x.SAVは既にあります。\r\n";
        std::string head = windows_program ? "" : "x.TXT:\r\n";
        if (old_backup) {
            EXPECT_EQ(scratch.read("x.LOG"), log_text);
            EXPECT_EQ(scratch.read("x.SAV"), "older backup\r\n");
            EXPECT_EQ(result.err, console(shift_jis((windows_program ? "" : "x.LOG:\r\n") + taken +
                                                    "  x.LOGは変更していません。\r\n" + keep_backup_advice("x.SAV") +
                                                    head + taken + "  x.TXTは変更していません。\r\n" +
                                                    keep_backup_advice("x.SAV"))));
        } else {
            EXPECT_EQ(scratch.read("x.LOG"), filtered);
            EXPECT_EQ(scratch.read("x.SAV"), log_text);
            EXPECT_EQ(result.err,
                      console(shift_jis(head + taken + "  x.TXTは変更していません。\r\n"
                                        "  x.SAVは、この呼び出しで先に置き換えた x.LOG の元のテキストで、x.TXTと"
                                        "バックアップ名が同じです。残しておくために別の名前に変えてから、もう一度実行して下さい。\r\n  --backup=numbered を付けて実行すると、元のテキストを番号付きの名前（.~1~.SAV など）で残します。\r\n")));
        }
        EXPECT_EQ(result.err.find(shift_jis("削除")), std::string::npos) << old_backup << ": never advises deleting it";
        std::string x_log = shift_jis(summary_on_disk(scratch.work() / "x.LOG", scratch.work() / "x.SAV", log_text,
                                                      filtered, 2, "x.LOG"));
        std::string x_txt = shift_jis(summary_on_disk(scratch.work() / "x.TXT", scratch.work() / "x.SAV",
                                                      log_text + "more\r\n", filtered + "more\r\n", 2, "x.TXT"));
        EXPECT_EQ(result.out, console(windows_program ? "x.LOG:\r\n" + report_lines + x_log + "x.TXT:\r\n" + report_lines + x_txt
                                                      : "x.LOG:\r\n" + report_lines + "x.TXT:\r\n" + report_lines +
                                                            "x.LOG:\r\n" + x_log + "x.TXT:\r\n" + x_txt))
            << old_backup;
    }
}

}  // namespace
}  // namespace teko::e2e
