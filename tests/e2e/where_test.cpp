// Logs wherever they lie: on another file system than the current directory,
// under a current directory that cannot be written, many at once in one
// directory, in private directories and in directories that can be written
// but not read, and files of other users. Nothing may appear anywhere but
// the log's new text and its backup, and the dates stay the log's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "harness.h"
#include "running.h"

namespace teko::e2e {
namespace {


// The user nobody: runs as another user than the owner of the scratch tree.
constexpr int other_user = 65534;

std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

TEST(Where, a_log_on_another_file_system_is_cleaned_from_here)
{
    Scratch scratch;
    ForeignFile input(scratch, "a.LOG", log_text);
    if (input.path().empty())
        GTEST_SKIP() << "no second file system (/dev/shm) apart from the scratch directory";
    RunResult result = scratch.run({program_view(input.path())});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(read_file(input.path()), filtered);
    EXPECT_EQ(read_file(input.backup()), log_text);
    EXPECT_TRUE(names_in(scratch.work()).empty());
}

TEST(Where, find_exec_cleans_a_tree_on_a_mounted_file_system)
{
    if (windows_program)
        GTEST_SKIP() << "find runs Linux programs";
    Scratch scratch;
    MountedFileSystem store(scratch, "store");
    if (store.path().empty())
        GTEST_SKIP() << "mounting a file system takes root";
    const std::vector<std::string> logs = {"0416.LOG", "1995/0417.LOG", "1995/05/0501.LOG"};
    fs::create_directories(store.path() / "1995" / "05");
    for (const std::string& name : logs)
        std::ofstream(store.path() / name, std::ios::binary) << log_text;
    std::string command = "find " + quoted(store.path()) + " -name '*.LOG' -exec " + quoted(scratch.program()) + " {} +";
    RunResult result = scratch.run({"-c", command}, {.program = "/bin/sh", .argument_0 = "sh"});
    EXPECT_EQ(result.status, 0) << result.out;
    for (const std::string& name : logs) {
        EXPECT_EQ(read_file(store.path() / name), filtered) << name;
        EXPECT_EQ(read_file(fs::path(store.path() / name).replace_extension(".SAV")), log_text) << name;
    }
    int entries = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(store.path())) {
        ++entries;
        EXPECT_NE(entry.path().filename().string().rfind(".teko-", 0), 0u) << entry.path();
    }
    EXPECT_EQ(entries, 8) << "the three logs, their backups and two directories";
    EXPECT_TRUE(names_in(scratch.work()).empty());
}

TEST(Where, a_current_directory_that_cannot_be_written_is_never_needed)
{
    if (windows_program)
        GTEST_SKIP() << "a Linux mount";
    // A read-only file system as the current directory, and a public one
    // (1777) while the log lies in a private directory (0700): nothing is
    // made in either, and nothing of the log is readable there.
    Scratch scratch;
    MountedFileSystem here(scratch, "here");
    if (here.path().empty())
        GTEST_SKIP() << "mounting a file system takes root";
    fs::path logs = scratch.root() / "private";
    fs::create_directory(logs);
    fs::permissions(logs, fs::perms::owner_all);
    for (bool read_only : {true, false}) {
        std::ofstream(logs / "a.LOG", std::ios::binary) << log_text;
        fs::remove(logs / "a.SAV");
        if (read_only) {
            ASSERT_TRUE(here.make_read_only());
        } else {
            ASSERT_EQ(std::system(("mount -o remount,rw " + here.path().string()).c_str()), 0);
            fs::permissions(here.path(), fs::perms::all | fs::perms::sticky_bit);
        }
        RunResult result = scratch.run({(logs / "a.LOG").string()}, {.directory = here.path()});
        EXPECT_EQ(result.status, 0) << read_only << result.out;
        EXPECT_EQ(read_file(logs / "a.LOG"), filtered) << read_only;
        EXPECT_EQ(read_file(logs / "a.SAV"), log_text) << read_only;
        EXPECT_TRUE(names_in(here.path()).empty()) << read_only;
    }
}

TEST(Where, many_runs_at_once_in_one_directory_each_clean_their_log)
{
    if (windows_program)
        GTEST_SKIP() << "xargs runs Linux programs";
    Scratch scratch;
    std::set<std::string> expected;
    for (int i = 0; i < 64; ++i) {
        std::string name = "log" + std::to_string(i) + ".LOG";
        scratch.write(name, log_text);
        expected.insert(name);
        expected.insert("log" + std::to_string(i) + ".SAV");
    }
    std::string command = "ls *.LOG | xargs -n 1 -P 8 " + quoted(scratch.program());
    RunResult result = scratch.run({"-c", command}, {.program = "/bin/sh", .argument_0 = "sh"});
    EXPECT_EQ(result.status, 0) << result.out;
    for (int i = 0; i < 64; ++i) {
        std::string stem = "log" + std::to_string(i);
        EXPECT_EQ(scratch.read(stem + ".LOG"), filtered) << stem;
        EXPECT_EQ(scratch.read(stem + ".SAV"), log_text) << stem;
    }
    EXPECT_EQ(names_in(scratch.work()), expected);
}

TEST(Where, the_cleaned_file_keeps_the_dates_of_the_log)
{
    // A log of 1996, last read in 1997: the cleaned text carries both, and
    // the backup is the log itself. A date half a second before 1970 counts
    // back from it, yet its fraction is a positive count like any other.
    // (Under wine, reading through the host sets the access time of the log
    // itself; only its date is compared.)
    struct Case {
        const char* what;
        timeval times[2];   // access, modification
        struct timespec modified;
    };
    const Case cases[] = {
        {"1996, read in 1997", {{852076800, 250000}, {829612800, 500000}}, {829612800, 500000000}},
        {"half a second before 1970", {{852076800, 250000}, {-1, 500000}}, {-1, 500000000}},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        ASSERT_EQ(utimes((scratch.work() / "a.LOG").c_str(), c.times), 0) << c.what;
        RunResult result = scratch.run({"a.LOG"});
        ASSERT_EQ(result.status, 0) << c.what << result.err;
        for (const char* name : {"a.LOG", "a.SAV"}) {
            struct stat status;
            ASSERT_EQ(stat((scratch.work() / name).c_str(), &status), 0);
            EXPECT_EQ(status.st_mtim.tv_sec, c.modified.tv_sec) << c.what << ' ' << name;
            if (!windows_program) {
                EXPECT_EQ(status.st_atim.tv_sec, 852076800) << c.what << ' ' << name;
                EXPECT_EQ(status.st_mtim.tv_nsec, c.modified.tv_nsec) << c.what << ' ' << name;
                EXPECT_EQ(status.st_atim.tv_nsec, 250000000) << c.what << ' ' << name;
            }
        }
        EXPECT_EQ(scratch.read("a.LOG"), filtered) << c.what;
    }
}

TEST(Where, another_users_directory_and_files)
{
    if (windows_program)
        GTEST_SKIP() << "POSIX owners and modes";
    if (geteuid() != 0)
        GTEST_SKIP() << "running as another user takes root";
    // Run as nobody:
    // - in a directory it may write but not read (0300), where no lock and
    //   no directory sync may be refused;
    // - on root's log in nobody's directory: no hard link to it may be made
    //   (protected hard links), and the new file cannot be given root as
    //   owner, which the run says;
    // - on its own 0604 log whose group (not one of nobody's) cannot be
    //   given: the new file keeps the owner's bits only, so that group gains
    //   nothing through the other bits.
    struct Case {
        const char* what;
        unsigned directory_mode;
        int owner, group;
        unsigned mode;
        unsigned new_mode;
        std::string said;
    };
    const std::string report = "    2: >next" + std::string(65, ' ') + "\r\n    3: " + std::string(70, ' ') +
                               "\r\n" + shift_jis("\r\n  2 行が一致し削除しました。\r\n");
    const Case cases[] = {
        {"0300 directory", 0300, other_user, other_user, 0644, 0644, report},
        {"root's log", 0755, 0, 0, 0644, 0600, ""},
        {"a group not given", 0755, other_user, 1234, 0604, 0600, report},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.open_to_all();
        fs::path logs = scratch.root() / "logs";
        fs::create_directory(logs);
        fs::path input = logs / "a.LOG";
        std::ofstream(input, std::ios::binary) << log_text;
        ASSERT_EQ(chown(input.c_str(), static_cast<uid_t>(c.owner), static_cast<gid_t>(c.group)), 0);
        ASSERT_EQ(chmod(input.c_str(), c.mode), 0);
        ASSERT_EQ(chown(logs.c_str(), other_user, other_user), 0);
        ASSERT_EQ(chmod(logs.c_str(), c.directory_mode), 0);
        RunResult result = scratch.run({input.string()}, {.user = other_user});
        EXPECT_EQ(result.status, 0) << c.what << result.out << result.err;
        // The owner that could not be kept is a warning, on standard error.
        std::string said = c.said.empty() ? report : c.said;
        std::string warned;
        if (c.said.empty())
            warned = shift_jis("  " + input.string() +
                               "の所有者を新しいファイルに引き継げません（Operation not permitted）。"
                               "新しいファイルの所有者は実行したユーザーです。\r\n");
        EXPECT_EQ(result.out, console(said)) << c.what;
        EXPECT_EQ(result.err, console(warned)) << c.what;
        EXPECT_EQ(read_file(input), filtered) << c.what;
        EXPECT_EQ(read_file(logs / "a.SAV"), log_text) << c.what;
        EXPECT_EQ(mode_of(input), c.new_mode) << c.what;
        EXPECT_EQ(mode_of(logs / "a.SAV"), c.mode) << c.what;
        EXPECT_EQ(names_in(logs), (std::set<std::string>{"a.LOG", "a.SAV"})) << c.what;
    }
}

TEST(Where, a_log_on_another_drive_is_cleaned_from_c)
{
    if (!windows_program)
        GTEST_SKIP() << "drive letters are the Windows program's";
    // A drive of its own, mapped to a host directory as wine maps drives,
    // and the current directory on C:, as for a log dropped onto TEKO.EXE.
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr)
        GTEST_SKIP() << "no WINEPREFIX: the wine prefix to map a drive in is unknown";
    Scratch scratch;
    fs::path drive = scratch.root() / "drive";
    fs::create_directory(drive);
    std::ofstream(drive / "0416.LOG", std::ios::binary) << log_text;
    fs::path letter = fs::path(prefix) / "dosdevices" / "t:";
    ASSERT_FALSE(fs::exists(fs::symlink_status(letter))) << "drive T: is taken in this prefix";
    fs::create_directory_symlink(drive, letter);
    RunResult result = scratch.run({"T:\\0416.LOG"}, {.directory = fs::path(prefix) / "drive_c"});
    fs::remove(letter);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(read_file(drive / "0416.LOG"), filtered);
    EXPECT_EQ(read_file(drive / "0416.SAV"), log_text);
    EXPECT_EQ(names_in(drive), (std::set<std::string>{"0416.LOG", "0416.SAV"}));
}

TEST(Where, a_log_another_program_holds_open_is_refused_before_any_filtering)
{
#if !defined(TEKO_HOLD_OPEN)
    GTEST_SKIP() << "a Windows program holds the log here (under wine, with teko_hold_open.exe)";
#else
    if (std::string(TEKO_HOLD_OPEN).empty())
        GTEST_SKIP() << "TEKO_E2E_HOLD_OPEN not set";
    Scratch scratch;
    scratch.write("0416.LOG", log_text);
    Running holder(scratch, {"0416.LOG"}, {.program = TEKO_HOLD_OPEN});
    ASSERT_TRUE(holder.read_at_least(4)) << "the helper could not open the log";
    RunResult result = scratch.run({"0416.LOG"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, console(shift_jis("0416.LOGは他のプログラムが開いているので処理できません。\r\n"
                                            "  そのプログラムを閉じてから、もう一度実行して下さい。\r\n")));
    EXPECT_EQ(scratch.read("0416.LOG"), log_text);
    EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"0416.LOG"});
#endif
}

TEST(Where, a_log_another_program_has_locked_is_refused_before_any_filtering)
{
#if !defined(TEKO_HOLD_OPEN)
    GTEST_SKIP() << "a Windows program locks the log here (under wine, with teko_hold_open.exe)";
#else
    if (std::string(TEKO_HOLD_OPEN).empty())
        GTEST_SKIP() << "TEKO_E2E_HOLD_OPEN not set";
    // Over every byte, so over the one a TEKO locks too, yet no TEKO holds
    // it; and over the first bytes only, which wine would let TEKO read and
    // then refuse its placing, leaving a backup name behind.
    for (const char* lock : {"/lock", "/lock-head"}) {
        Scratch scratch;
        scratch.write("0416.LOG", log_text);
        Running holder(scratch, {lock, "0416.LOG"}, {.program = TEKO_HOLD_OPEN});
        ASSERT_TRUE(holder.read_at_least(4)) << "the helper could not lock the log";
        RunResult result = scratch.run({"0416.LOG"});
        EXPECT_EQ(result.status, 1) << lock;
        EXPECT_EQ(result.out, "") << lock;
        EXPECT_EQ(result.err, console(shift_jis("0416.LOGは他のプログラムが開いているかロックしているので処理できません。\r\n"
                                                "  そのプログラムを閉じてから、もう一度実行して下さい。\r\n")))
            << lock;
        EXPECT_EQ(scratch.read("0416.LOG"), log_text) << lock;
        EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"0416.LOG"}) << lock;
    }
#endif
}

TEST(Where, the_cleaned_file_keeps_dates_far_from_1970_to_the_nanosecond)
{
    // Dates past 2262-04-11, where a count of nanoseconds in 64 bits ends,
    // and before 1970, each with a fraction: the cleaned file carries the
    // log's access and modification times exactly, as the backup does.
    // (Under wine, reading through the host sets the access time of the log
    // itself, and Windows keeps tenths of microseconds: only the seconds of
    // the modification time are compared.)
    struct Case {
        const char* what;
        struct timespec times[2];  // access, modification
    };
    const Case cases[] = {
        {"modified in 2300, read in 2400", {{13569465600, 500000000}, {10413792000, 123456789}}},
        {"modified in 1960, read in 2263", {{9247190400, 1}, {-315619200, 250000000}}},
        {"modified in 1901, read a moment before 1970", {{-1, 999999999}, {-2147483000, 750000000}}},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        ASSERT_EQ(utimensat(AT_FDCWD, (scratch.work() / "a.LOG").c_str(), c.times, 0), 0) << c.what;
        struct stat set;
        ASSERT_EQ(stat((scratch.work() / "a.LOG").c_str(), &set), 0);
        if (set.st_mtim.tv_sec != c.times[1].tv_sec || set.st_atim.tv_sec != c.times[0].tv_sec)
            GTEST_SKIP() << "the scratch file system cannot hold " << c.what;
        RunResult result = scratch.run({"a.LOG"});
        ASSERT_EQ(result.status, 0) << c.what << result.err;
        // Looked at before it is read, which may set its access time.
        for (const char* name : {"a.LOG", "a.SAV"}) {
            struct stat status;
            ASSERT_EQ(stat((scratch.work() / name).c_str(), &status), 0);
            EXPECT_EQ(status.st_mtim.tv_sec, c.times[1].tv_sec) << c.what << ' ' << name;
            if (!windows_program) {
                EXPECT_EQ(status.st_mtim.tv_nsec, c.times[1].tv_nsec) << c.what << ' ' << name;
                EXPECT_EQ(status.st_atim.tv_sec, c.times[0].tv_sec) << c.what << ' ' << name;
                EXPECT_EQ(status.st_atim.tv_nsec, c.times[0].tv_nsec) << c.what << ' ' << name;
            }
        }
        EXPECT_EQ(scratch.read("a.LOG"), filtered) << c.what;
    }
}

}  // namespace
}  // namespace teko::e2e
