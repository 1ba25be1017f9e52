// Locks: a log that another program holds a lock on, of either kind, is
// refused whole; where the file system has no locks, two runs at once on one
// log leave one result and nothing hidden.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"
#include "running.h"

namespace teko::e2e {
namespace {

const std::string log_text = "first\r\n>next\r\n\r\nlast\r\n";
const std::string filtered = "first\r\nlast\r\n";

std::vector<std::string> shim(std::vector<std::string> settings)
{
    settings.push_back(std::string("LD_PRELOAD=") + TEKO_CALL_SHIM);
    settings.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    return settings;
}

// A lock on a file, held by a child process of the test's for as long as the
// object lives: flock locks of both kinds, and POSIX locks through fcntl and
// lockf, which flock does not see. A process of its own, since a POSIX lock
// goes when its process closes any descriptor of the file, as the test's
// reads of it do.
enum class LockKind { flock_shared, flock_exclusive, fcntl_read, fcntl_write, lockf };

bool take_lock(int fd, LockKind kind)
{
    struct flock range = {};
    range.l_whence = SEEK_SET;
    switch (kind) {
    case LockKind::flock_shared:
        return flock(fd, LOCK_SH | LOCK_NB) == 0;
    case LockKind::flock_exclusive:
        return flock(fd, LOCK_EX | LOCK_NB) == 0;
    case LockKind::fcntl_read:
        range.l_type = F_RDLCK;
        return fcntl(fd, F_SETLK, &range) == 0;
    case LockKind::fcntl_write:
        range.l_type = F_WRLCK;
        return fcntl(fd, F_SETLK, &range) == 0;
    case LockKind::lockf:
        return ::lockf(fd, F_TLOCK, 0) == 0;
    }
    return false;
}

class HeldLock {
public:
    HeldLock(const fs::path& path, LockKind kind)
    {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        child_ = fork();
        if (child_ == 0) {
            close(ready[0]);
            close(release[1]);
            int fd = open(path.c_str(), O_RDWR);
            char taken = fd >= 0 && take_lock(fd, kind) ? 'y' : 'n';
            if (write(ready[1], &taken, 1) != 1)
                _exit(1);
            char byte;
            while (read(release[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char taken = 'n';
        held_ = read(ready[0], &taken, 1) == 1 && taken == 'y';
        close(ready[0]);
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool held() const { return held_; }

    void release()
    {
        if (release_ >= 0)
            close(release_);
        release_ = -1;
        if (child_ > 0)
            waitpid(child_, nullptr, 0);
        child_ = -1;
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool held_ = false;
};

TEST(Lock, a_log_another_program_holds_a_lock_on_is_refused_and_left_as_it_was)
{
    if (windows_program)
        GTEST_SKIP() << "the Windows locks are other ones";
    struct Case {
        const char* name;
        LockKind kind;
    };
    const Case cases[] = {{"flock shared", LockKind::flock_shared},
                          {"flock exclusive", LockKind::flock_exclusive},
                          {"fcntl read lock", LockKind::fcntl_read},
                          {"fcntl write lock", LockKind::fcntl_write},
                          {"lockf", LockKind::lockf}};
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        HeldLock lock(scratch.work() / "a.LOG", c.kind);
        ASSERT_TRUE(lock.held()) << c.name;
        for (bool dry_run : {false, true}) {
            std::vector<std::string> arguments = {"a.LOG"};
            if (dry_run)
                arguments.insert(arguments.begin(), "-n");
            RunResult result = scratch.run(arguments);
            EXPECT_EQ(result.status, 1) << c.name;
            EXPECT_EQ(result.out, "") << c.name;
            EXPECT_EQ(result.err, console(shift_jis("a.LOGは他のプログラムが開いているかロックしているので処理できません。\r\n"
                                                    "  そのプログラムを閉じてから、もう一度実行して下さい。\r\n")))
                << c.name;
            EXPECT_EQ(scratch.read("a.LOG"), log_text) << c.name;
            EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG"})) << c.name;
        }
        lock.release();
        // The lock gone, the log is cleaned.
        RunResult result = scratch.run({"-q", "a.LOG"});
        EXPECT_EQ(result.status, 0) << c.name << result.err;
        EXPECT_EQ(scratch.read("a.LOG"), filtered) << c.name;
        EXPECT_EQ(scratch.read("a.SAV"), log_text) << c.name;
    }
}

TEST(Lock, without_locks_two_runs_at_once_leave_one_result_and_nothing_hidden)
{
    if (windows_program)
        GTEST_SKIP() << "the call shim is for the Linux program";
    // Many rounds of two runs started together, so that some meet at the
    // moment of placing; a log of a few blocks, so that both are reading
    // at once.
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += ">next\r\n\r\nkept line\r\n";
    std::string cleaned;
    for (int i = 0; i < 20000; ++i)
        cleaned += "kept line\r\n";
    const std::string no_locks =
        shift_jis("  このファイルシステムではロックが使えないので、a.LOGを同時に処理した他のプログラムがあったのかもしれません。\r\n");
    for (int round = 0; round < 40; ++round) {
        Scratch scratch;
        scratch.write("a.LOG", text);
        RunOptions options = {.environment = shim({"TEKO_SHIM_NO_LOCKS=1"})};
        Running first(scratch, {"-q", "a.LOG"}, options);
        Running second(scratch, {"-q", "a.LOG"}, options);
        RunResult results[] = {first.finish(), second.finish()};
        // A run that began after the other had placed finds nothing to
        // delete, and ends in 0 as well.
        const std::string deleted = shift_jis("行が一致し削除しました。");
        const std::string nothing = console(shift_jis("\r\n  削除対象行はありませんでした。\r\n"));
        int placed = 0;
        for (const RunResult& result : results) {
            if (result.status == 0) {
                if (result.out.find(deleted) != std::string::npos)
                    ++placed;
                else
                    EXPECT_EQ(result.out, nothing) << round;
                EXPECT_EQ(result.err, "") << round;
            } else {
                EXPECT_TRUE(result.status == 255 || result.status == 1) << round << ": " << result.status;
                EXPECT_NE(result.err.find(console(no_locks)), std::string::npos) << round << ": " << result.err;
            }
        }
        EXPECT_EQ(placed, 1) << round;
        EXPECT_TRUE(scratch.read("a.LOG") == cleaned) << round;
        EXPECT_TRUE(scratch.read("a.SAV") == text) << round;
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "a.SAV"})) << round;
        if (HasFailure())
            break;
    }
}

}  // namespace
}  // namespace teko::e2e
