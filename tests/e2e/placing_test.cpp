// The moment of placing against another program that acts between two of
// TEKO's calls (a shim hook in the program stands for a program that wins
// the race): a file put on the hidden name, a directory swapped for another,
// the log changed between the last check and the exchange, a cleanup of
// hidden names. The log's text must keep a name, no change may be lost, and
// each message must say what is where.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "harness.h"
#include "running.h"

namespace teko::e2e {
namespace {

const std::string named_work_file = "TEKO_SHIM_NO_TMPFILE=1";

std::set<std::string> hidden_in(const fs::path& directory)
{
    std::set<std::string> found;
    for (const std::string& name : names_in(directory))
        if (name.rfind(".teko-", 0) == 0)
            found.insert(name);
    return found;
}

std::string acl_of(const fs::path& path)
{
    char buffer[1024];
    ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", buffer, sizeof buffer);
    return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : "";
}

struct stat status_of(const fs::path& path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    return status;
}

TEST(Placing, a_file_put_on_the_hidden_name_and_taken_away_never_costs_the_log_its_last_name)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    // Another program puts its own file on the hidden name just before the
    // exchange, so the exchange gives it the log's name and the log the
    // hidden name, which the other program removes before the exchange back.
    // The backup link is then the log's last name: it must stay.
    for (bool named : {true, false}) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        std::vector<std::string> settings = {
            "TEKO_SHIM_BEFORE_PLACING=printf 'other bytes' >o.tmp && mv -f o.tmp \"$TEKO_SHIM_FROM\"",
            "TEKO_SHIM_AFTER_PLACING=rm -f \"$TEKO_SHIM_FROM\""};
        if (named)
            settings.push_back(named_work_file);
        RunResult result = scratch.run({"a.LOG"}, {.environment = shim(settings)});
        EXPECT_EQ(result.status, 1) << named;
        EXPECT_EQ(scratch.read("a.SAV"), log_text) << named;
        EXPECT_EQ(scratch.read("a.LOG"), "other bytes") << named;
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "a.SAV"})) << named;
        EXPECT_EQ(result.err, console(shift_jis("  作業ファイルが実行中に別のファイルに置き換えられました。\n"
                                                "  そのファイルが a.LOG になり、元に戻せません（" +
                                                missing_file_reason +
                                                "）。\n"
                                                "  a.LOGは元のファイルではなくなっています。\n"
                                                "  元のテキストは a.SAV にあります。\n")))
            << named;
    }
    // Another file takes the log's name just before the exchange: it is seen
    // under the hidden name afterwards, and said to be there.
    {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        RunResult result = scratch.run(
            {"a.LOG"},
            {.environment = shim({"TEKO_SHIM_BEFORE_PLACING=printf 'other bytes' >o.tmp && mv -f o.tmp \"$TEKO_SHIM_TO\""})});
        std::set<std::string> hidden = hidden_in(scratch.work());
        ASSERT_EQ(hidden.size(), 1u);
        EXPECT_EQ(scratch.read(*hidden.begin()), "other bytes");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, console(shift_jis("  a.LOGは実行中に別のファイルに置き換えられていました。そのファイルは ./" +
                                                *hidden.begin() +
                                                " にあります。\n"
                                                "  元のテキストは a.SAV にあります。\n")));
        EXPECT_EQ(scratch.read("a.LOG"), filtered);
        EXPECT_EQ(scratch.read("a.SAV"), log_text);
    }
    // Left on the hidden name, the other file goes back to it, and the log
    // keeps its own name with no backup made.
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    RunResult result = scratch.run(
        {"a.LOG"},
        {.environment = shim({named_work_file,
                              "TEKO_SHIM_BEFORE_PLACING=printf 'other bytes' >o.tmp && mv -f o.tmp \"$TEKO_SHIM_FROM\""})});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(scratch.read("a.LOG"), log_text);
    EXPECT_FALSE(scratch.exists("a.SAV"));
    std::set<std::string> hidden = hidden_in(scratch.work());
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(scratch.read(*hidden.begin()), "other bytes");
    EXPECT_EQ(result.err, console(shift_jis("  作業ファイルが実行中に別のファイルに置き換えられました。\n"
                                            "  a.LOGは変更していません。\n")));
}

TEST(Placing, a_directory_swapped_for_a_public_one_never_gets_the_private_text)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    // The log lies in a private directory, which another program swaps with
    // a public one right after TEKO opens the log, or right before TEKO opens
    // a directory after it. The work file, named from the start, must never
    // lie in the public one, and is its owner's alone until placed.
    for (const char* swap : {"TEKO_SHIM_SWAP_AFTER_OPEN", "TEKO_SHIM_SWAP_AT_DIRECTORY_OPEN"}) {
        Scratch scratch;
        fs::path logs = scratch.root() / "logs";
        fs::path open = scratch.root() / "open";
        fs::create_directory(logs);
        fs::create_directory(open);
        fs::permissions(logs, static_cast<fs::perms>(0700));
        fs::permissions(open, static_cast<fs::perms>(0777));
        const ino_t private_directory = status_of(logs).st_ino;
        std::string text;
        for (int i = 0; i < 40000; ++i)
            text += ">next\r\n\r\n" + std::string(100, 'p') + "\r\n";
        std::ofstream(logs / "a.LOG", std::ios::binary) << text;
        fs::permissions(logs / "a.LOG", static_cast<fs::perms>(0644));
        Running running(scratch, {(logs / "a.LOG").string()},
                        {.environment = shim({named_work_file, std::string(swap) + "=a.LOG:" + logs.string() + ":" +
                                                                   open.string()})});
        // Which path holds which directory now.
        auto mine = [&] { return status_of(logs).st_ino == private_directory ? logs : open; };
        auto public_one = [&] { return status_of(logs).st_ino == private_directory ? open : logs; };
        bool mid_run = running.read_at_least(1 << 20);
        EXPECT_TRUE(names_in(public_one()).empty()) << swap << ": mid-run, the public directory";
        if (mid_run) {
            std::set<std::string> hidden = hidden_in(mine());
            ASSERT_EQ(hidden.size(), 1u) << swap;
            EXPECT_EQ(status_of(mine() / *hidden.begin()).st_mode & 07777, 0600u) << swap;
        }
        RunResult result = running.finish();
        EXPECT_TRUE(names_in(public_one()).empty()) << swap << ": at the end, the public directory";
        EXPECT_EQ(result.status, 0) << swap << result.err;
        EXPECT_EQ(names_in(mine()), (std::set<std::string>{"a.LOG", "a.SAV"})) << swap;
        if (fs::exists(mine() / "a.SAV")) {
            EXPECT_EQ(read_file(mine() / "a.SAV"), text) << swap;
        }
        EXPECT_EQ(status_of(mine() / "a.LOG").st_mode & 07777, 0644u) << swap;
    }
}

TEST(Placing, a_change_between_the_last_check_and_the_exchange_is_never_lost)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    // The change is made right before the rename that gives the filtered
    // text the log's name: by then the log was last checked and its backup
    // link made. A change of who may use it is carried onto the filtered
    // text; a change of its text puts the log back, or where nothing can be
    // put back (no exchange), is said.
    const std::string append = "printf 'more\\r\\n' >>\"$TEKO_SHIM_TO\"";
    const std::vector<std::string> no_exchange = {named_work_file, "TEKO_SHIM_RENAMEAT2_EINVAL=1"};
    const std::string changed = shift_jis("  a.LOGは実行中に変更されたので置き換えていません。\n");
    const std::string changed_placed = shift_jis("  a.LOGは置き換えの途中で変更されました。\n"
                                                 "  削除後のテキストは a.LOG に、変更された元のテキストは a.SAV にあります。\n");
    struct Case {
        const char* what;
        std::string command;
        std::vector<std::string> settings;
        int status;
        std::string log;   // a.LOG afterwards; a.SAV holds the log whenever it exists
        std::string err;
        bool root_only;
    };
    const Case cases[] = {
        {"chmod", "chmod 600 \"$TEKO_SHIM_TO\"", {}, 0, filtered, "", false},
        {"chmod, named", "chmod 600 \"$TEKO_SHIM_TO\"", {named_work_file}, 0, filtered, "", false},
        {"chmod, no exchange", "chmod 600 \"$TEKO_SHIM_TO\"", no_exchange, 0, filtered, "", false},
        {"chown", "chown 1234:5678 \"$TEKO_SHIM_TO\"", {}, 0, filtered, "", true},
        {"acl", "setfacl -m u:4321:r \"$TEKO_SHIM_TO\"", {}, 0, filtered, "", false},
        {"append", append, {}, 255, log_text + "more\r\n", changed, false},
        {"append, named", append, {named_work_file}, 255, log_text + "more\r\n", changed, false},
        {"append, no exchange", append, no_exchange, 1, filtered, changed_placed, false},
    };
    // A change of access that cannot be carried onto the filtered text.
    {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        RunResult result = scratch.run(
            {"a.LOG"}, {.environment = shim({"TEKO_SHIM_BEFORE_PLACING=chmod 600 \"$TEKO_SHIM_TO\"",
                                             "TEKO_SHIM_FCHMOD_FAILS_AFTER_PLACING=1"})});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  console(shift_jis("  a.LOGのアクセス権が置き換えの途中で変更されましたが、新しいファイルに引き継げません（"
                                    "Operation not permitted）。\n"
                                    "  a.LOGと a.SAV はできています。\n")));
        EXPECT_EQ(scratch.read("a.LOG"), filtered);
        EXPECT_EQ(scratch.read("a.SAV"), log_text);
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "a.SAV"}));
    }
    for (const Case& c : cases) {
        if (c.root_only && geteuid() != 0)
            continue;
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        std::vector<std::string> settings = c.settings;
        settings.push_back("TEKO_SHIM_BEFORE_PLACING=" + c.command);
        RunResult result = scratch.run({"a.LOG"}, {.environment = shim(settings)});
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.err, console(c.err)) << c.what;
        EXPECT_EQ(scratch.read("a.LOG"), c.log) << c.what;
        bool backup = c.status != 255;
        EXPECT_EQ(scratch.exists("a.SAV"), backup) << c.what;
        EXPECT_TRUE(hidden_in(scratch.work()).empty()) << c.what;
        if (!backup)
            continue;
        std::string saved = scratch.read("a.SAV");
        EXPECT_TRUE(saved == log_text || saved == log_text + "more\r\n") << c.what;
        // The filtered text has what the log has now.
        struct stat placed = status_of(scratch.work() / "a.LOG");
        struct stat original = status_of(scratch.work() / "a.SAV");
        EXPECT_EQ(placed.st_mode, original.st_mode) << c.what;
        EXPECT_EQ(placed.st_uid, original.st_uid) << c.what;
        EXPECT_EQ(placed.st_gid, original.st_gid) << c.what;
        EXPECT_EQ(acl_of(scratch.work() / "a.LOG"), acl_of(scratch.work() / "a.SAV")) << c.what;
        if (std::string(c.what) == "acl" && acl_of(scratch.work() / "a.SAV").empty())
            ADD_FAILURE() << "setfacl gave the log no ACL";
    }
}

TEST(Placing, in_a_window_a_change_at_one_log_s_placing_leaves_that_log_and_places_the_others)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    scratch.write("b.LOG", log_text);
    RunResult result = scratch.run(
        {"a.LOG", "b.LOG"}, {.environment = shim({"TEKO_SHIM_BEFORE_PLACING=printf 'more\\r\\n' >>\"$TEKO_SHIM_TO\""})});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, console(shift_jis("a.LOG:\n  a.LOGは実行中に変更されたので置き換えていません。\n")));
    EXPECT_EQ(scratch.read("a.LOG"), log_text + "more\r\n");
    EXPECT_EQ(scratch.read("b.LOG"), filtered);
    EXPECT_EQ(scratch.read("b.SAV"), log_text);
    EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "b.LOG", "b.SAV"}));
}

TEST(Placing, what_becomes_of_the_hidden_name_after_the_exchange_is_said_as_seen)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    // A cleanup of hidden names by another program at the moment of TEKO's
    // own removal of the one the exchange gave the log: nothing is wrong.
    {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        RunResult result =
            scratch.run({"a.LOG"}, {.environment = shim({"TEKO_SHIM_BEFORE_HIDDEN_UNLINK=rm -f .teko-*"})});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(scratch.read("a.LOG"), filtered);
        EXPECT_EQ(scratch.read("a.SAV"), log_text);
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "a.SAV"}));
    }
    // The removal fails: said as a failure, with the name left and what it
    // holds, never as a file put in the log's place.
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    RunResult result = scratch.run({"a.LOG"}, {.environment = shim({"TEKO_SHIM_UNLINK_FAILS=.teko-*"})});
    std::set<std::string> hidden = hidden_in(scratch.work());
    ASSERT_EQ(hidden.size(), 1u);
    const std::string left = *hidden.begin();
    EXPECT_EQ(scratch.read(left), log_text);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, console(shift_jis("  ./" + left + "を削除できません（Input/output error）。これは a.SAV と同じファイルの別名です。\n"
                                            "  a.LOGと a.SAV はできています。\n")));
    EXPECT_EQ(scratch.read("a.LOG"), filtered);
    EXPECT_EQ(scratch.read("a.SAV"), log_text);
}

// A placing that fails is taken back; where the backup name it made will not
// go, it is said as what it is, a second name of the log, so that the next
// run's "backup name taken" is not read as an earlier original.
TEST(Placing, a_backup_name_that_will_not_go_after_a_failed_placing_is_said)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    struct Case {
        const char* what;
        std::vector<std::string> environment;
        std::string err_after;
        std::set<std::string> left;
    };
    const std::string failed = "  削除後のテキストを a.LOG に置けません（Input/output error）。\n  a.LOGは変更していません。\n";
    const Case cases[] = {
        {"the backup name goes", {"TEKO_SHIM_RENAME_FAILS=a.LOG"}, "", {"a.LOG"}},
        {"the backup name stays",
         {"TEKO_SHIM_RENAME_FAILS=a.LOG", "TEKO_SHIM_UNLINK_FAILS=a.SAV"},
         "  バックアップ a.SAV を消せませんでした（Input/output error）。a.LOGと同じファイルのもう一つの名前として残っています。\n",
         {"a.LOG", "a.SAV"}},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        RunResult result = scratch.run({"a.LOG"}, {.environment = shim(c.environment)});
        EXPECT_EQ(result.status, 255) << c.what;
        EXPECT_EQ(result.err, console(shift_jis(failed + c.err_after))) << c.what;
        // The summary is true of the log left: matched, not replaced.
        EXPECT_EQ(result.out, console(report_lines + shift_jis(summary_on_disk(scratch.work() / "a.LOG",
                                                                                scratch.work() / "a.SAV", log_text,
                                                                                filtered, 2, "a.LOG"))))
            << c.what;
        EXPECT_EQ(names_in(scratch.work()), c.left) << c.what;
        EXPECT_EQ(scratch.read("a.LOG"), log_text) << c.what;
        if (c.left.contains("a.SAV")) {
            EXPECT_EQ(fs::hard_link_count(scratch.work() / "a.SAV"), 2u) << c.what;
            EXPECT_EQ(scratch.read("a.SAV"), log_text) << c.what;
        }
    }
}

}  // namespace
}  // namespace teko::e2e
