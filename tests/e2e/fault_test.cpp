// Runs that end before their time: the program is held mid-run on a full
// standard output, then interrupted, killed or left without a console; or
// killed right after each call that changes a file in turn. Every byte of
// the input must still be under its name or its backup name, and nothing
// may be left beside it but, after a SIGKILL, one hidden work file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

#include "harness.h"
#include "running.h"

namespace teko::e2e {
namespace {

// The first `size` bytes of busy_filtered(), what a run cut short may have
// written of it.
std::string filtered_prefix_of_size(std::size_t size)
{
    std::string expected;
    while (expected.size() < size)
        expected += busy_kept;
    return expected.substr(0, size);
}

struct Fault {
    const char* name;
    int signal;   // 0: the reader of standard output goes away instead; -1: TerminateProcess
    int ends_by;  // the signal the program dies of; 0: it ends with status 1
};

// Ends a Windows program under wine the hard way, as Task Manager would:
// taskkill /F calls TerminateProcess. Signals would reach only the loader.
void terminate_windows_program([[maybe_unused]] const std::string& image)
{
#if defined(TEKO_EMULATOR)
    std::string command = std::string("'") + TEKO_EMULATOR + "' taskkill /F /IM " + image + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
#endif
}

TEST(Interrupted, mid_run_leaves_the_input_whole_and_nothing_else)
{
    struct Case {
        Fault fault;
        bool named;   // the work file has a hidden name from the start
    };
    const std::vector<Case> cases =
        windows_program ? std::vector<Case>{{{"TerminateProcess", -1, 0}, true}, {{"console closed", 0, 0}, false}}
                        : std::vector<Case>{{{"SIGINT", SIGINT, SIGINT}, false},
                                            {{"SIGKILL", SIGKILL, SIGKILL}, false},
                                            {{"SIGTERM", SIGTERM, SIGTERM}, false},
                                            {{"SIGHUP", SIGHUP, SIGHUP}, false},
                                            {{"console closed", 0, 0}, false},
                                            {{"SIGINT", SIGINT, SIGINT}, true},
                                            {{"SIGTERM", SIGTERM, SIGTERM}, true},
                                            {{"SIGKILL", SIGKILL, SIGKILL}, true},
                                            // A CPU limit, a user's signal, a fault:
                                            // each would end the process too.
                                            {{"SIGXCPU", SIGXCPU, SIGXCPU}, true},
                                            {{"SIGUSR1", SIGUSR1, SIGUSR1}, true},
                                            {{"SIGSEGV", SIGSEGV, SIGSEGV}, true},
                                            {{"SIGALRM", SIGALRM, SIGALRM}, true}};
    // Signals whose default leaves a core must not leave one in the test's
    // directories.
    rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (const Case& c : cases) {
        const Fault& fault = c.fault;
        std::string what = std::string(fault.name) + (c.named ? ", named work file" : "");
        Scratch scratch;
        const std::string log_text = busy_log();
        // The log in a directory of its own, so that both it and the current
        // directory can be seen to hold nothing new.
        fs::path logs = scratch.root() / "logs";
        fs::create_directory(logs);
        std::ofstream(logs / "a.LOG", std::ios::binary) << log_text;
        // Under wine the program gets a name of its own, so that ending it
        // by name ends no other test's program.
        RunOptions options;
        std::string image = "TEKO" + std::to_string(getpid()) + ".EXE";
        if (windows_program) {
            fs::copy_file(scratch.program(), scratch.root() / "bin" / image);
            fs::copy_file(scratch.pattern_path(), scratch.root() / "bin" / ("TEKO" + std::to_string(getpid()) + ".cfg"));
            options.program = (scratch.root() / "bin" / image).string();
        } else if (c.named) {
            options.environment = shim(named_work_file);
        }
        std::set<std::string> programs = names_in(scratch.root() / "bin");
        Running running(scratch, {program_view(logs / "a.LOG")}, options);
        ASSERT_TRUE(running.read_at_least(output_mid_run)) << what;
        if (c.named) {
            EXPECT_EQ(hidden_work_files(names_in(logs)).size(), 1u) << what << ": caught in the line loop";
        }
        if (fault.signal > 0)
            running.send(fault.signal);
        else if (fault.signal < 0)
            terminate_windows_program(image);
        else
            running.close_output();
        RunResult result = running.finish();

        if (fault.signal >= 0) {
            EXPECT_EQ(result.signal, fault.ends_by) << what;
        }
        // A caught signal says, in one line, which logs it left as they were.
        if (fault.signal > 0 && fault.signal != SIGKILL) {
            ASSERT_EQ(read_file(logs / "a.LOG"), log_text) << what;
            EXPECT_EQ(result.err, console(std::string(fault.name) + shift_jis(" で中断しました。0 個のファイルを置き換えました。") +
                                          program_view(logs / "a.LOG") + shift_jis("は変更していません。\r\n")))
                << what;
        }
        if (fault.signal == 0) {
            // A console that went away fails the run as a full disk would.
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, console(shift_jis("標準出力に書き込めません（" + broken_pipe_reason + "）。\r\n  ") + program_view(logs / "a.LOG") +
                                              shift_jis("は変更していません。\r\n")));
        }
        EXPECT_TRUE(same_bytes(read_file(logs / "a.LOG"), log_text)) << what;
        std::set<std::string> left = names_in(logs);
        // Only a SIGKILL (or TerminateProcess) may leave the named work
        // file: nothing runs after it to take it away.
        bool hard_kill = fault.signal == SIGKILL || fault.signal < 0;
        std::set<std::string> hidden = hidden_work_files(left);
        if (hard_kill && c.named) {
            EXPECT_LE(hidden.size(), 1u) << what;
        }
        for (const std::string& name : hidden) {
            if (hard_kill && c.named) {
                std::string partial = read_file(logs / name);
                EXPECT_TRUE(same_bytes(partial, filtered_prefix_of_size(partial.size()))) << what;
                left.erase(name);
            }
        }
        EXPECT_EQ(left, std::set<std::string>{"a.LOG"}) << what;
        EXPECT_TRUE(names_in(scratch.work()).empty()) << what;
        EXPECT_EQ(names_in(scratch.root() / "bin"), programs) << what;
    }
}

TEST(Interrupted, a_kill_after_any_call_leaves_the_log_whole_under_its_name)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    // The program is killed right after the first, the second, ... call that
    // makes, names, moves, removes or syncs a file, until a run gets through
    // whole. After each, the log's name holds the log or the cleaned text;
    // when it holds the cleaned text, the backup holds the log.
    // The large log is written by the program's second thread, where the
    // machine gives it a second processor.
    const std::string small_log = "first\r\n>next\r\n\r\nlast\r\n";
    std::string large_log;
    while (large_log.size() < 5 * 1024 * 1024)
        large_log += busy_kept;
    struct Case {
        const char* what;
        std::vector<std::string> settings;
        std::string log_text;
        std::string filtered;
    };
    const Case cases[] = {
        {"unnamed work file", {}, small_log, "first\r\nlast\r\n"},
        {"named work file", named_work_file, small_log, "first\r\nlast\r\n"},
        {"no exchange (NFS)", {"TEKO_SHIM_NO_TMPFILE=1", "TEKO_SHIM_RENAMEAT2_EINVAL=1"}, small_log,
         "first\r\nlast\r\n"},
        {"large log", {}, large_log + small_log, large_log + "first\r\nlast\r\n"},
    };
    for (const Case& c : cases) {
        const std::string& log_text = c.log_text;
        const std::string& filtered = c.filtered;
        bool finished = false;
        for (int call = 1; call < 100 && !finished; ++call) {
            Scratch scratch;
            scratch.write("a.LOG", log_text);
            std::vector<std::string> settings = c.settings;
            settings.push_back("TEKO_SHIM_KILL_AFTER=" + std::to_string(call));
            RunResult result = scratch.run({"a.LOG"}, {.environment = shim(settings)});
            finished = result.signal == 0;
            std::string at = std::string(c.what) + ", killed after call " + std::to_string(call);
            ASSERT_TRUE(scratch.exists("a.LOG")) << at;
            std::string placed = scratch.read("a.LOG");
            EXPECT_TRUE(placed == log_text || placed == filtered) << at;
            if (placed == filtered || scratch.exists("a.SAV")) {
                EXPECT_TRUE(same_bytes(scratch.read("a.SAV"), log_text)) << at;
            }
            std::set<std::string> left = names_in(scratch.work());
            left.erase("a.LOG");
            left.erase("a.SAV");
            EXPECT_LE(hidden_work_files(left).size(), 1u) << at;
            EXPECT_EQ(left, hidden_work_files(left)) << at;
            // A run after the kill finishes the job from whatever it left.
            if (!finished) {
                RunResult again = scratch.run({"a.LOG"});
                if (placed == log_text) {
                    EXPECT_EQ(again.status, 0) << at << again.out;
                    EXPECT_TRUE(same_bytes(scratch.read("a.LOG"), filtered)) << at;
                    EXPECT_TRUE(same_bytes(scratch.read("a.SAV"), log_text)) << at;
                }
            }
        }
        EXPECT_TRUE(finished) << c.what;
    }
}

TEST(Permissions, work_file_is_private_until_placed_then_has_the_input_mode)
{
    if (windows_program)
        GTEST_SKIP() << "Windows files have no permission bits, only the read-only attribute";
    for (unsigned mode : {0600u, 0640u, 0400u}) {
        Scratch scratch;
        const std::string log_text = busy_log();
        scratch.write("a.LOG", log_text);
        fs::permissions(scratch.work() / "a.LOG", static_cast<fs::perms>(mode));
        // Named, so that it can be looked at mid-run.
        Running running(scratch, {"a.LOG"}, {.umask = 0, .environment = shim(named_work_file)});
        ASSERT_TRUE(running.read_at_least(output_mid_run));
        std::set<std::string> hidden = hidden_work_files(names_in(scratch.work()));
        ASSERT_EQ(hidden.size(), 1u);
        // Its owner's alone until its directory is seen to hold the input.
        EXPECT_EQ(mode_of(scratch.work() / *hidden.begin()), 0600u) << std::oct << mode << ": mid-run";
        RunResult result = running.finish();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(mode_of(scratch.work() / "a.LOG"), mode) << std::oct << mode;
        EXPECT_TRUE(same_bytes(scratch.read("a.SAV"), log_text));
        EXPECT_TRUE(same_bytes(scratch.read("a.LOG"), busy_filtered()));
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "a.SAV"}));
    }
}

}  // namespace
}  // namespace teko::e2e
