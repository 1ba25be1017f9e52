// Runs in a hostile environment: closed or failing standard streams, two runs
// in one directory, another user's files, links where a file is expected, an
// input changed mid-run, and file systems whose calls fail or lie (through a
// preloaded shim). The input must survive each whole, and each outcome must
// be said.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "harness.h"
#include "running.h"

namespace teko::e2e {
namespace {

const std::string log_text = "first\r\n>next\r\n\r\nlast\r\n";
const std::string filtered = "first\r\nlast\r\n";
const std::string report_2 = "    2: >next" + std::string(65, ' ') + "\r\n    3: " + std::string(70, ' ') + "\r\n";
const std::string count_2 = "\r\n  2 行が一致し削除しました。\r\n";

// Long enough that the report fills the pipe and holds the program in its
// record loop until the test reads on.
constexpr int prompt_count = 40000;
const std::string kept_line = std::string(100, 'k') + "\r\n";
constexpr std::size_t output_mid_run = 1 << 20;

std::string busy_log()
{
    std::string text;
    for (int i = 0; i < prompt_count; ++i)
        text += ">next\r\n\r\n" + kept_line;
    return text;
}

std::string busy_filtered()
{
    std::string text;
    for (int i = 0; i < prompt_count; ++i)
        text += kept_line;
    return text;
}

// The environment that preloads the shim with the given settings.
std::vector<std::string> shim(std::vector<std::string> settings)
{
    settings.push_back(std::string("LD_PRELOAD=") + TEKO_CALL_SHIM);
    // A sanitized program would refuse a library loaded before its runtime.
    settings.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    return settings;
}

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
    EXPECT_TRUE(scratch.read("a.LOG") == kept) << "no report line may land in the new file";
    EXPECT_TRUE(scratch.read("a.SAV") == text);
    EXPECT_FALSE(scratch.exists("teko.out"));
}

TEST(StandardStreams, output_into_the_input_or_the_work_file_is_refused)
{
    if (windows_program)
        GTEST_SKIP() << "wine cannot tell which file a handle inherited from the host is "
                        "(GetFileInformationByHandle fails on it); the input survives through the check "
                        "that it did not change";
    for (const char* name : {"a.LOG", "teko.out"}) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        RunResult result = scratch.run({"a.LOG"}, {.output = (scratch.work() / name).string()});
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_EQ(result.err, console(shift_jis(std::string("標準出力が ") + name + " と同じファイルなので処理できません\r\n")));
        EXPECT_EQ(scratch.read("a.LOG"), log_text) << name;
        EXPECT_FALSE(scratch.exists("a.SAV")) << name;
    }
}

TEST(Console, a_failed_write_fails_the_run_and_places_nothing)
{
    for (const std::string& text : {log_text, std::string("nothing to delete\r\n")}) {
        Scratch scratch;
        scratch.write("a.LOG", text);
        RunResult result = scratch.run({"a.LOG"}, {.output = "/dev/full"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, console(shift_jis("標準出力に書き込めません（No space left on device）。a.LOGは変更していません\r\n")));
        EXPECT_EQ(scratch.read("a.LOG"), text);
        EXPECT_FALSE(scratch.exists("a.SAV"));
        EXPECT_FALSE(scratch.exists("teko.out"));
    }
}

TEST(Fallback, rename_by_link_never_removes_the_last_name)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    // renameat2 fails as on NFS, so every rename is a link and an unlink;
    // the unlink then fails or lies for the names given.
    struct Case {
        const char* name;
        std::string unlink_lies;
        std::string unlink_fails;
        int status;
        std::string log_holds, backup_holds, work_holds;  // "" for no such file
        std::string said;
    };
    const Case cases[] = {
        {"link and unlink", "", "", 0, filtered, log_text, "", ""},
        {"unlink done but reported failed", "a.LOG,teko.out", "", 0, filtered, log_text, "", ""},
        {"unlink of the input fails", "", "a.LOG", 255, log_text, "", filtered,
         "  a.LOGを a.SAV に改名できません（Input/output error）。\r\n"
         "  a.LOGは変更していません。削除後のテキストは teko.out にあります。\r\n"},
        {"neither name can go", "", "a.LOG,a.SAV", 255, log_text, log_text, filtered,
         "  a.LOGは a.SAV にもあります（Input/output error）。\r\n  削除後のテキストは teko.out にあります。\r\n"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        RunResult result = scratch.run({"a.LOG"}, {.environment = shim({"TEKO_SHIM_RENAMEAT2_EINVAL=1",
                                                                        "TEKO_SHIM_UNLINK_LIES=" + c.unlink_lies,
                                                                        "TEKO_SHIM_UNLINK_FAILS=" + c.unlink_fails})});
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.out, console(report_2 + shift_jis(count_2 + c.said))) << c.name;
        EXPECT_EQ(scratch.read("a.LOG"), c.log_holds) << c.name;
        EXPECT_EQ(scratch.exists("a.SAV") ? scratch.read("a.SAV") : "", c.backup_holds) << c.name;
        EXPECT_EQ(scratch.exists("teko.out") ? scratch.read("teko.out") : "", c.work_holds) << c.name;
    }
}

TEST(Durability, data_is_on_disk_before_the_first_rename_and_names_after_the_last)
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
    auto at = [&](const std::string& line) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line)
                return static_cast<long>(i);
        ADD_FAILURE() << "no call " << line << " in\n" << read_file(calls);
        return -1L;
    };
    long data_synced = at("fdatasync " + directory + "/teko.out");
    long backed_up = at("renameat2 a.LOG a.SAV");
    long placed = at("renameat2 teko.out a.LOG");
    long names_synced = at("fsync " + directory);
    EXPECT_LT(data_synced, backed_up);
    EXPECT_LT(backed_up, placed);
    EXPECT_LT(placed, names_synced);
}

TEST(Durability, a_failed_sync_is_said_with_its_reason)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    // Before the renames a failed sync is a failed write: nothing moves.
    // After them both files are in place, and the run says so.
    struct Case {
        const char* setting;
        int status;
        std::string log_holds, backup_holds;
        std::string said;
        std::string said_on_error_stream;
    };
    const Case cases[] = {
        {"TEKO_SHIM_FDATASYNC_FAILS=1", 1, log_text, "", "",
         "teko.outに書き込めません（Input/output error）。ファイルは変更していません\r\n"},
        {"TEKO_SHIM_FSYNC_FAILS=1", 1, filtered, log_text,
         count_2 + "  名前の変更をディスクに書き込めません（Input/output error）。a.LOGと a.SAV はできています。\r\n", ""},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        RunResult result = scratch.run({"a.LOG"}, {.environment = shim({c.setting})});
        EXPECT_EQ(result.status, c.status) << c.setting;
        EXPECT_EQ(result.out, console(report_2 + shift_jis(c.said))) << c.setting;
        EXPECT_EQ(result.err, console(shift_jis(c.said_on_error_stream))) << c.setting;
        EXPECT_EQ(scratch.read("a.LOG"), c.log_holds) << c.setting;
        EXPECT_EQ(scratch.exists("a.SAV") ? scratch.read("a.SAV") : "", c.backup_holds) << c.setting;
        EXPECT_FALSE(scratch.exists("teko.out")) << c.setting;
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
    for (bool replaced : {true, false}) {
        Scratch scratch;
        const std::string text = busy_log();
        scratch.write("a.LOG", text);
        Running running(scratch, {"a.LOG"});
        ASSERT_TRUE(running.read_at_least(output_mid_run));
        std::string now;
        if (replaced) {
            now = "written meanwhile\r\n";
            scratch.write("new.tmp", now);
            fs::rename(scratch.work() / "new.tmp", scratch.work() / "a.LOG");
        } else {
            now = text + "one more line\r\n";
            std::ofstream(scratch.work() / "a.LOG", std::ios::binary | std::ios::app) << "one more line\r\n";
        }
        RunResult result = running.finish();
        EXPECT_EQ(result.status, 255) << replaced;
        std::string said = console(shift_jis("  a.LOGは実行中に変更されたので置き換えていません。\r\n  削除後のテキストは teko.out にあります。\r\n"));
        ASSERT_GE(result.out.size(), said.size());
        EXPECT_EQ(result.out.substr(result.out.size() - said.size()), console(said));
        EXPECT_TRUE(scratch.read("a.LOG") == now) << replaced;
        EXPECT_FALSE(scratch.exists("a.SAV")) << replaced;
        // The run read on to the end of whatever its descriptor reached.
        std::string work = scratch.read("teko.out");
        EXPECT_TRUE(work == busy_filtered() || work == busy_filtered() + "one more line\r\n") << replaced;
    }
}

// Where the directory cannot be locked, a second run may take the work file's
// name mid-run; its file must not take the first run's input's place.
TEST(Changed, a_work_file_replaced_mid_run_is_not_placed)
{
    if (windows_program)
        GTEST_SKIP() << "the work file is held unshared on Windows: nothing can take its name";
    Scratch scratch;
    const std::string text = busy_log();
    scratch.write("a.LOG", text);
    Running running(scratch, {"a.LOG"});
    ASSERT_TRUE(running.read_at_least(output_mid_run));
    const std::string other = "another run's text\r\n";
    scratch.write("other.tmp", other);
    fs::rename(scratch.work() / "other.tmp", scratch.work() / "teko.out");
    RunResult result = running.finish();
    EXPECT_EQ(result.status, 1);
    std::string said = console(shift_jis("  teko.outが実行中に別のファイルに置き換えられたので、a.LOGは変更していません。\r\n"));
    ASSERT_GE(result.out.size(), said.size());
    EXPECT_EQ(result.out.substr(result.out.size() - said.size()), console(said));
    EXPECT_TRUE(scratch.read("a.LOG") == text);
    EXPECT_FALSE(scratch.exists("a.SAV"));
    EXPECT_EQ(scratch.read("teko.out"), other);
}

TEST(Lock, a_second_run_in_the_same_directory_is_refused)
{
    Scratch scratch;
    const std::string text = busy_log();
    scratch.write("a.LOG", text);
    scratch.write("b.LOG", log_text);
    Running first(scratch, {"a.LOG"});
    ASSERT_TRUE(first.read_at_least(output_mid_run));
    RunResult second = scratch.run({"b.LOG"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, console(shift_jis("このディレクトリでは別の TEKO が実行中なので処理できません\r\n")));
    EXPECT_EQ(scratch.read("b.LOG"), log_text);
    EXPECT_FALSE(scratch.exists("b.SAV"));
    RunResult result = first.finish();
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(scratch.read("a.LOG") == busy_filtered());
    EXPECT_TRUE(scratch.read("a.SAV") == text);
}

std::string acl_of(const fs::path& path)
{
    char buffer[1024];
    ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", buffer, sizeof buffer);
    return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : "";
}

TEST(Owner, the_new_file_has_the_input_owner_group_acl_and_mode_all_through_the_run)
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
    std::string acl = acl_of(input);
    // Made by another user in a shared directory, open to all.
    scratch.write("teko.out", "");
    ASSERT_EQ(chown((scratch.work() / "teko.out").c_str(), 999, 999), 0);
    ASSERT_EQ(chmod((scratch.work() / "teko.out").c_str(), 0666), 0);
    Running running(scratch, {"a.LOG"});
    ASSERT_TRUE(running.read_at_least(output_mid_run));
    struct stat work;
    ASSERT_EQ(stat((scratch.work() / "teko.out").c_str(), &work), 0);
    EXPECT_EQ(work.st_uid, 1234u);
    EXPECT_EQ(work.st_gid, 5678u);
    EXPECT_EQ(work.st_mode & 07777, 0640u);
    EXPECT_EQ(acl_of(scratch.work() / "teko.out"), acl);
    RunResult result = running.finish();
    EXPECT_EQ(result.status, 0);
    struct stat placed;
    ASSERT_EQ(stat(input.c_str(), &placed), 0);
    EXPECT_EQ(placed.st_uid, 1234u);
    EXPECT_EQ(placed.st_gid, 5678u);
    EXPECT_EQ(placed.st_mode & 07777, 0640u);
    EXPECT_EQ(acl_of(input), acl);
    EXPECT_TRUE(scratch.read("a.SAV") == text);
    if (!with_acl)
        GTEST_SKIP() << "owner, group and mode checked; no ACL: setfacl missing or the file system has none";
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
    RunResult result = scratch.run({"a.LOG"}, {.environment = shim({"TEKO_SHIM_UNLINK_FAILS=teko.out"})});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, console(shift_jis("\r\n  削除対象行はありませんでした。\r\nteko.outを削除できません（Input/output error）\r\n")));
    EXPECT_EQ(scratch.read("a.LOG"), "nothing to delete\r\n");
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
         "nosuch.cfg" + shift_jis("はオープンできません（No such file or directory）\r\n")},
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
