// Runs in a hostile environment: closed or failing standard streams, two runs
// on one file, another user's files, links where a file is expected, an
// input changed mid-run, and file systems whose calls fail or lie (through a
// preloaded shim). The input must survive each whole, and each outcome must
// be said.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "harness.h"
#include "running.h"

namespace teko::e2e {
namespace {

const std::string count_2 = "\r\n  2 行が一致し削除しました。\r\n";

TEST(StandardStreams, closed_at_start_are_taken_by_the_null_device)
{
    if (windows_program)
        GTEST_SKIP() << "wine opens its own standard handles whatever the host's descriptors are";
    // More report than the console's buffer holds, so it is written while
    // the work file is open.
    std::string text;
    std::string kept;
    for (int i = 0; i < 2000; ++i) {
        text += "line " + std::to_string(i) + "\r\n>next\r\n\r\n";
        kept += "line " + std::to_string(i) + "\r\n";
    }
    Scratch scratch;
    scratch.write("a.LOG", text);
    RunResult result = scratch.run({"a.LOG"}, {.close_standard_streams = true});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(same_bytes(scratch.read("a.LOG"), kept)) << "no report line may land in the new file";
    EXPECT_TRUE(same_bytes(scratch.read("a.SAV"), text));
    EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "a.SAV"}));
}

TEST(StandardStreams, output_or_errors_into_any_input_are_refused_before_anything_is_written)
{
    if (windows_program)
        GTEST_SKIP() << "wine cannot tell which file a handle inherited from the host is "
                        "(GetFileInformationByHandle fails on it); the input survives through the check "
                        "that it did not change";
    // teko b.LOG a.LOG >> a.LOG: not even b.LOG's report may reach a.LOG.
    struct Case {
        std::vector<std::string> names;
        bool errors;   // standard error, rather than standard output, is a.LOG
    };
    const Case cases[] = {{{"a.LOG"}, false}, {{"b.LOG", "a.LOG"}, false}, {{"a.LOG"}, true}, {{"b.LOG", "a.LOG"}, true}};
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        scratch.write("b.LOG", log_text);
        RunOptions options;
        (c.errors ? options.errors : options.output) = (scratch.work() / "a.LOG").string();
        RunResult result = scratch.run(c.names, options);
        EXPECT_EQ(result.status, 1) << c.names.size() << c.errors;
        std::string said = shift_jis(std::string(c.errors ? "標準エラー出力が" : "標準出力が") +
                                     " a.LOG と同じファイルなので処理できません\r\n");
        EXPECT_EQ(c.errors ? result.out : result.err, console(said));
        EXPECT_EQ(scratch.read("a.LOG"), log_text) << c.names.size() << c.errors;
        EXPECT_EQ(scratch.read("b.LOG"), log_text) << c.names.size() << c.errors;
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "b.LOG"}));
    }
}
TEST(Console, a_failed_write_fails_the_run_and_places_nothing)
{
    for (const std::string& text : {log_text, std::string("nothing to delete\r\n")}) {
        Scratch scratch;
        scratch.write("a.LOG", text);
        RunResult result = scratch.run({"a.LOG"}, {.output = "/dev/full"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, console(shift_jis("標準出力に書き込めません（" + disk_full_reason + "）。\r\n  a.LOGは変更していません。\r\n")));
        EXPECT_EQ(scratch.read("a.LOG"), text);
        EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"a.LOG"});
    }
}

TEST(Fallback, where_the_file_system_lacks_a_call_the_log_is_still_cleaned)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    // No unnamed files and no exchange, as on NFS; the backup not linkable,
    // as with protected hard links on another user's log; all at once.
    const std::vector<std::string> cases[] = {
        {"TEKO_SHIM_NO_TMPFILE=1"},
        {"TEKO_SHIM_RENAMEAT2_EINVAL=1"},
        {"TEKO_SHIM_LINK_FAILS=.SAV"},
        {"TEKO_SHIM_NO_TMPFILE=1", "TEKO_SHIM_LINK_FAILS=.SAV"},
        {"TEKO_SHIM_NO_TMPFILE=1", "TEKO_SHIM_RENAMEAT2_EINVAL=1", "TEKO_SHIM_LINK_FAILS=.SAV"},
    };
    for (const std::vector<std::string>& settings : cases) {
        std::string what = settings[0] + (settings.size() > 1 ? " and more" : "");
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        RunResult result = scratch.run({"a.LOG"}, {.environment = shim(settings)});
        EXPECT_EQ(result.status, 0) << what;
        EXPECT_EQ(result.out, console(report_lines + shift_jis(count_2))) << what;
        EXPECT_EQ(scratch.read("a.LOG"), filtered) << what;
        EXPECT_EQ(scratch.read("a.SAV"), log_text) << what;
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "a.SAV"})) << what;
    }
    // Where the backup cannot be linked and its name is taken, nothing moves.
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    scratch.write("a.SAV", "older backup\r\n");
    RunResult result = scratch.run({"a.LOG"}, {.environment = shim({"TEKO_SHIM_LINK_FAILS=.SAV"})});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(scratch.read("a.LOG"), log_text);
    EXPECT_EQ(scratch.read("a.SAV"), "older backup\r\n");
    EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "a.SAV"}));
}
TEST(Fallback, in_a_directory_that_ignores_case_a_backup_name_that_is_the_input_itself_keeps_it)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    // In a case-folding directory (ext4 with chattr +F, vfat) a.SAV is the
    // entry a.sav: it reaches the input as a backup left by an interrupted
    // run would, but it is no second name. Alone; with a hard link elsewhere
    // that gives the input a second name all the same; and without links
    // and unnamed files, as on vfat, where the taken name would otherwise be
    // said to be an old backup to move or delete.
    struct Case {
        bool hard_link;
        std::vector<std::string> settings;
    };
    const Case cases[] = {
        {false, {}},
        {true, {}},
        {false, {"TEKO_SHIM_NO_TMPFILE=1", "TEKO_SHIM_LINK_FAILS=.SAV"}},
    };
    for (const Case& c : cases) {
        bool hard_link = c.hard_link;
        std::vector<std::string> settings = c.settings;
        settings.push_back("TEKO_SHIM_SAME_ENTRY=a.SAV=a.sav");
        Scratch scratch;
        scratch.write("a.sav", log_text);
        std::set<std::string> names = {"a.sav"};
        if (hard_link) {
            fs::create_hard_link(scratch.work() / "a.sav", scratch.work() / "b.LOG");
            names.insert("b.LOG");
        }
        RunResult result = scratch.run({"a.sav"}, {.environment = shim(settings)});
        EXPECT_EQ(result.status, 255) << hard_link;
        // The log is still its original: the summary says it was not replaced.
        ASSERT_EQ(scratch.read("a.sav"), log_text) << hard_link;
        EXPECT_EQ(result.out, console(report_lines + shift_jis("\r\n  2 行が一致しましたが、a.savは置き換えていません。\r\n")))
            << hard_link;
        EXPECT_EQ(result.err, console(shift_jis("a.savはバックアップと同じ名前になるので処理できません。\r\n"
                                                "  a.savは変更していません。\r\n"
                                                "  拡張子を .SAV 以外に変えてから、もう一度実行して下さい。\r\n")))
            << hard_link;
        EXPECT_EQ(scratch.read("a.sav"), log_text) << hard_link;
        EXPECT_EQ(names_in(scratch.work()), names) << hard_link;
    }
}

TEST(Durability, data_is_on_disk_before_the_names_change_and_names_after)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    fs::path calls = scratch.root() / "calls";
    RunResult result = scratch.run({"a.LOG"}, {.environment = shim({"TEKO_SHIM_LOG=" + calls.string()})});
    ASSERT_EQ(result.status, 0);
    std::string directory = fs::canonical(scratch.work()).string();
    std::vector<std::string> lines;
    std::istringstream in(read_file(calls));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The first line that begins with `start` and ends with `end`.
    auto at = [&](const std::string& start, const std::string& end) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(start, 0) == 0 && lines[i].size() >= end.size() &&
                lines[i].compare(lines[i].size() - end.size(), end.size(), end) == 0)
                return static_cast<long>(i);
        ADD_FAILURE() << "no call " << start << "..." << end << " in\n" << read_file(calls);
        return -1L;
    };
    long data_synced = at("fsync " + directory + "/", "");
    long backed_up = at("linkat ", " a.SAV");
    long placed = at("renameat2 .teko-", " a.LOG exchange");
    long names_synced = at("fsync " + directory, directory);
    EXPECT_LT(data_synced, backed_up);
    EXPECT_LT(backed_up, placed);
    EXPECT_LT(placed, names_synced);
    // The log's name is only ever exchanged, never renamed away.
    for (const std::string& line : lines)
        EXPECT_TRUE(line.rfind("renameat2 .teko-", 0) == 0 || line.rfind("renameat", 0) != 0) << line;
}
TEST(Durability, a_failed_sync_is_said_with_its_reason)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    // Before the names change a failed sync is a failed write: nothing moves.
    // After them both files are in place, and the run says so.
    struct Case {
        const char* setting;
        int status;
        std::string log_holds, backup_holds;
        std::string said;
        std::string said_on_error_stream;
    };
    const Case cases[] = {
        {"TEKO_SHIM_FSYNC_FAILS=file", 1, log_text, "", "",
         "削除後のテキストを書き込めません（Input/output error）。\r\n  a.LOGは変更していません。\r\n"},
        {"TEKO_SHIM_FSYNC_FAILS=directory", 1, filtered, log_text, count_2,
         "  名前の変更をディスクに書き込めません（Input/output error）。\r\n  a.LOGと a.SAV はできています。\r\n"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        RunResult result = scratch.run({"a.LOG"}, {.environment = shim({c.setting})});
        EXPECT_EQ(result.status, c.status) << c.setting;
        EXPECT_EQ(result.out, console(report_lines + shift_jis(c.said))) << c.setting;
        EXPECT_EQ(result.err, console(shift_jis(c.said_on_error_stream))) << c.setting;
        EXPECT_EQ(scratch.read("a.LOG"), c.log_holds) << c.setting;
        EXPECT_EQ(scratch.exists("a.SAV") ? scratch.read("a.SAV") : "", c.backup_holds) << c.setting;
        std::set<std::string> expected = {"a.LOG"};
        if (!c.backup_holds.empty())
            expected.insert("a.SAV");
        EXPECT_EQ(names_in(scratch.work()), expected) << c.setting;
    }
}
// Runs a shell command; true when it succeeded.
bool shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(Durability, an_ext4_image_copied_right_after_a_run_holds_both_files)
{
    if (windows_program)
        GTEST_SKIP() << "a Linux file system image";
    if (geteuid() != 0 || !shell("command -v mkfs.ext4"))
        GTEST_SKIP() << "mounting an image takes root and mkfs.ext4 (e2fsprogs)";
    Scratch scratch;
    std::string image = (scratch.root() / "disk.img").string();
    std::string work = scratch.work().string();
    if (!shell("truncate -s 64M " + image + " && mkfs.ext4 -q -F " + image) ||
        !shell("mount -o loop " + image + " " + work))
        GTEST_SKIP() << "no loop device to mount an image on";
    // The work directory is now the image's root. The input is made durable
    // first: what the run does is what is looked at.
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "line " + std::to_string(i) + "\r\n>next\r\n\r\n";
    std::string expected;
    for (int i = 0; i < 20000; ++i)
        expected += "line " + std::to_string(i) + "\r\n";
    scratch.write("a.LOG", text);
    shell("sync");
    RunResult result = scratch.run({"a.LOG"});
    // Copied at once, before the kernel writes anything back on its own:
    // the copy holds only what the run itself forced to the disk.
    std::string copy = (scratch.root() / "copy.img").string();
    bool copied = shell("cp " + image + " " + copy);
    shell("umount " + work);
    ASSERT_EQ(result.status, 0);
    ASSERT_TRUE(copied);
    ASSERT_TRUE(shell("mount -o loop " + copy + " " + work)) << "the copy mounts, its journal replayed";
    std::string placed = scratch.read("a.LOG");
    std::string backup = scratch.exists("a.SAV") ? scratch.read("a.SAV") : "";
    shell("umount " + work);
    EXPECT_TRUE(placed == expected) << "the input's name holds " << placed.size() << " bytes";
    EXPECT_TRUE(backup == text) << "the backup holds " << backup.size() << " bytes";
}

TEST(Changed, an_input_replaced_or_changed_mid_run_is_not_overwritten)
{
    // Replaced by a rename, appended to, or only made private (chmod
    // changes nothing but the change time).
    enum class Change { replaced, appended, made_private };
    for (Change change : {Change::replaced, Change::appended, Change::made_private}) {
        if (windows_program && change == Change::made_private)
            continue;  // no mode bits
        Scratch scratch;
        const std::string text = busy_log();
        scratch.write("a.LOG", text);
        Running running(scratch, {"a.LOG"});
        ASSERT_TRUE(running.read_at_least(output_mid_run));
        std::string now = text;
        if (change == Change::replaced) {
            now = "written meanwhile\r\n";
            scratch.write("new.tmp", now);
            fs::rename(scratch.work() / "new.tmp", scratch.work() / "a.LOG");
        } else if (change == Change::appended) {
            now = text + "one more line\r\n";
            std::ofstream(scratch.work() / "a.LOG", std::ios::binary | std::ios::app) << "one more line\r\n";
        } else {
            fs::permissions(scratch.work() / "a.LOG", fs::perms::owner_read | fs::perms::owner_write);
        }
        RunResult result = running.finish();
        int which = static_cast<int>(change);
        EXPECT_EQ(result.status, 255) << which;
        EXPECT_EQ(result.err, console(shift_jis("  a.LOGは実行中に変更されたので置き換えていません。\r\n")));
        EXPECT_TRUE(same_bytes(scratch.read("a.LOG"), now)) << which;
        EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"a.LOG"}) << which;
        if (change == Change::made_private) {
            EXPECT_EQ(mode_of(scratch.work() / "a.LOG"), 0600u);
        }
    }
}

// A hidden work file lies in a directory others may write: what stands under
// its name at the end must be the file written, or nothing is placed.
TEST(Changed, a_work_file_replaced_mid_run_is_not_placed)
{
    if (windows_program)
        GTEST_SKIP() << "the work file is held unshared on Windows: nothing can take its name";
    Scratch scratch;
    const std::string text = busy_log();
    scratch.write("a.LOG", text);
    Running running(scratch, {"a.LOG"}, {.environment = shim({"TEKO_SHIM_NO_TMPFILE=1"})});
    ASSERT_TRUE(running.read_at_least(output_mid_run));
    std::string hidden;
    for (const std::string& name : names_in(scratch.work()))
        if (name.rfind(".teko-", 0) == 0)
            hidden = name;
    ASSERT_FALSE(hidden.empty());
    const std::string other = "another program's text\r\n";
    scratch.write("other.tmp", other);
    fs::rename(scratch.work() / "other.tmp", scratch.work() / hidden);
    RunResult result = running.finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, console(shift_jis("  作業ファイルが実行中に別のファイルに置き換えられました。\r\n  a.LOGは変更していません。\r\n")));
    EXPECT_TRUE(same_bytes(scratch.read("a.LOG"), text));
    EXPECT_FALSE(scratch.exists("a.SAV"));
    // The other file is not TEKO's to remove.
    EXPECT_EQ(scratch.read(hidden), other);
}

TEST(Lock, a_second_run_on_the_same_log_is_refused_and_one_on_another_log_goes_on)
{
    // By the same name, by a hard link to it, and another log beside it.
    struct Case {
        const char* name;
        bool refused;
    };
    const Case cases[] = {{"a.LOG", true}, {"hard.LOG", true}, {"b.LOG", false}};
    for (const Case& c : cases) {
        Scratch scratch;
        const std::string text = busy_log();
        scratch.write("a.LOG", text);
        scratch.write("b.LOG", log_text);
        fs::create_hard_link(scratch.work() / "a.LOG", scratch.work() / "hard.LOG");
        Running first(scratch, {"a.LOG"});
        ASSERT_TRUE(first.read_at_least(output_mid_run));
        RunResult second = scratch.run({c.name});
        if (c.refused) {
            EXPECT_EQ(second.status, 1) << c.name;
            EXPECT_EQ(second.out, "");
            EXPECT_EQ(second.err, console(c.name + shift_jis("は他のプログラムが開いているかロックしているので処理できません。\r\n"
                                                             "  そのプログラムを閉じてから、もう一度実行して下さい。\r\n")));
            EXPECT_FALSE(scratch.exists(fs::path(c.name).replace_extension(".SAV"))) << c.name;
        } else {
            EXPECT_EQ(second.status, 0) << c.name;
            EXPECT_EQ(scratch.read("b.LOG"), filtered);
        }
        RunResult result = first.finish();
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_TRUE(same_bytes(scratch.read("a.LOG"), busy_filtered())) << c.name;
        EXPECT_TRUE(same_bytes(scratch.read("a.SAV"), text)) << c.name;
    }
}

std::string acl_of(const fs::path& path)
{
    char buffer[1024];
    ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", buffer, sizeof buffer);
    return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : "";
}

TEST(Owner, the_new_file_has_the_input_owner_group_and_attributes_all_through_the_run_and_its_access_once_placed)
{
    if (windows_program)
        GTEST_SKIP() << "Windows files have no owner, group or mode bits here";
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file another user's owner and group needs root";
    Scratch scratch;
    const std::string text = busy_log();
    scratch.write("a.LOG", text);
    fs::path input = scratch.work() / "a.LOG";
    ASSERT_EQ(chown(input.c_str(), 1234, 5678), 0);
    ASSERT_EQ(chmod(input.c_str(), 0640), 0);
    bool with_acl = std::system(("setfacl -m u:4321:r " + input.string() + " 2>/dev/null").c_str()) == 0;
    bool with_attribute = setxattr(input.c_str(), "user.origin", "BBS", 3, 0) == 0;
    std::string acl = acl_of(input);
    // Named, so that it can be looked at mid-run.
    Running running(scratch, {"a.LOG"}, {.environment = shim({"TEKO_SHIM_NO_TMPFILE=1"})});
    ASSERT_TRUE(running.read_at_least(output_mid_run));
    fs::path work;
    for (const std::string& name : names_in(scratch.work()))
        if (name.rfind(".teko-", 0) == 0)
            work = scratch.work() / name;
    ASSERT_FALSE(work.empty());
    for (const fs::path& path : {work, input}) {
        if (path == input) {
            EXPECT_EQ(running.finish().status, 0);
        }
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 1234u) << path;
        EXPECT_EQ(status.st_gid, 5678u) << path;
        // Its owner's alone until its directory is seen to hold the input.
        EXPECT_EQ(status.st_mode & 07777, path == work ? 0600u : 0640u) << path;
        EXPECT_EQ(acl_of(path), path == work ? "" : acl) << path;
        char value[16] = {};
        if (with_attribute) {
            EXPECT_EQ(getxattr(path.c_str(), "user.origin", value, sizeof value), 3) << path;
            EXPECT_STREQ(value, "BBS") << path;
        }
    }
    EXPECT_TRUE(same_bytes(scratch.read("a.SAV"), text));
    if (!with_acl || !with_attribute)
        GTEST_SKIP() << "owner, group and mode checked; no ACL or no user attribute on this file system";
}

TEST(SymbolicLink, the_file_it_leads_to_is_filtered_and_the_link_kept)
{
    if (windows_program)
        GTEST_SKIP() << "wine shows a host symbolic link as the file it names";
    for (const char* name : {"link.LOG", "chain.LOG"}) {
        Scratch scratch;
        fs::create_directory(scratch.root() / "logs");
        std::ofstream(scratch.root() / "logs" / "a.LOG", std::ios::binary) << log_text;
        fs::create_symlink("../logs/a.LOG", scratch.work() / "link.LOG");
        fs::create_symlink("link.LOG", scratch.work() / "chain.LOG");
        RunResult result = scratch.run({name});
        EXPECT_EQ(result.status, 0) << name;
        EXPECT_EQ(read_file(scratch.root() / "logs" / "a.LOG"), filtered) << name;
        EXPECT_EQ(read_file(scratch.root() / "logs" / "a.SAV"), log_text) << name;
        EXPECT_EQ(fs::read_symlink(scratch.work() / "link.LOG"), "../logs/a.LOG") << name;
        EXPECT_EQ(fs::read_symlink(scratch.work() / "chain.LOG"), "link.LOG") << name;
        EXPECT_FALSE(scratch.exists("link.SAV") || scratch.exists("chain.SAV")) << name;
    }
}

TEST(WorkFile, nothing_deleted_but_it_cannot_be_removed_says_why)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    Scratch scratch;
    scratch.write("a.LOG", "nothing to delete\r\n");
    RunResult result = scratch.run(
        {"a.LOG"}, {.environment = shim({"TEKO_SHIM_NO_TMPFILE=1", "TEKO_SHIM_UNLINK_FAILS=.teko-*"})});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, console(shift_jis("\r\n  削除対象行はありませんでした。\r\n")));
    std::string said = console(shift_jis("  作業ファイル ./"));
    ASSERT_EQ(result.err.substr(0, said.size()), said);
    std::string hidden = result.err.substr(said.size(), 14);
    EXPECT_EQ(hidden.rfind(".teko-", 0), 0u) << hidden;
    EXPECT_EQ(result.err.substr(said.size() + 14), console(shift_jis(" を削除できません（Input/output error）。\r\n")));
    EXPECT_EQ(scratch.read("a.LOG"), "nothing to delete\r\n");
    EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", hidden}));
}

TEST(OwnPath, without_proc_argument_0_is_looked_up_and_resolved)
{
    if (windows_program)
        GTEST_SKIP() << "Windows gives the program's path itself";
#if defined(TEKO_SANITIZED)
    GTEST_SKIP() << "the sanitizers' runtime needs /proc";
#endif
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "hiding /proc takes root and unshare";
    Scratch scratch;
    scratch.write_patterns("kill\r\n");
    fs::create_directory(scratch.root() / "elsewhere");
    fs::create_symlink(scratch.program(), scratch.root() / "elsewhere" / "teko");
    // Never the current directory's ".cfg".
    scratch.write(".cfg", "keep\r\n");
    std::string elsewhere = (scratch.root() / "elsewhere").string();
    struct Case {
        std::string command;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {"PATH=" + elsewhere + ":$PATH exec teko a.LOG", 0, ""},
        {"exec ../elsewhere/teko a.LOG", 0, ""},
        {"exec -a nosuch " + scratch.program().string() + " a.LOG", 1,
         "nosuch.cfg" + shift_jis("はオープンできません（" + missing_file_reason + "）\r\n")},
    };
    for (const Case& c : cases) {
        scratch.write("a.LOG", "kill me\nkeep\n");
        fs::remove(scratch.work() / "a.SAV");
        RunResult result = scratch.run({"-m", "/bin/bash", "-c", "mount -t tmpfs none /proc && " + c.command},
                                       {.program = "/usr/bin/unshare", .argument_0 = "unshare"});
        EXPECT_EQ(result.status, c.status) << c.command << result.err;
        if (c.status == 0)
            EXPECT_EQ(scratch.read("a.LOG"), "keep\n") << c.command;
        else
            // bash may warn first about the locale it cannot load.
            EXPECT_TRUE(result.err.ends_with(console(c.out))) << c.command << result.err;
    }
}

}  // namespace
}  // namespace teko::e2e
