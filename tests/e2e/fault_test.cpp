// Runs that end before their time: the program is held mid-run on a full
// standard output, then interrupted, killed or left without a console. Every
// byte of the input must still be under its name, and nothing but "teko.out"
// may appear beside it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <unistd.h>

#include "harness.h"
#include "running.h"

namespace teko::e2e {
namespace {

// Every third line is kept; the other two are a prompt and its blank line,
// so standard output carries more than the pipe and the program's buffer
// can hold long before the end of the input.
constexpr int prompt_count = 150000;
const std::string kept_line(100, 'k');

std::string busy_log()
{
    std::string text;
    text.reserve(static_cast<std::size_t>(prompt_count) * (kept_line.size() + 12));
    for (int i = 0; i < prompt_count; ++i)
        text += ">next\r\n\r\n" + kept_line + "\r\n";
    return text;
}

// Enough output to prove the record loop is well under way, and far less
// than the whole report.
constexpr std::size_t output_before_fault = 1 << 20;

std::set<std::string> names_in(const fs::path& directory)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

std::string filtered_prefix_of_size(std::size_t size)
{
    std::string expected;
    const std::string line = kept_line + "\r\n";
    while (expected.size() < size)
        expected += line;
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

TEST(Interrupted, mid_run_leaves_the_input_whole_and_no_backup)
{
    const std::vector<Fault> faults =
        windows_program ? std::vector<Fault>{{"TerminateProcess", -1, 0}}
                        : std::vector<Fault>{{"SIGINT", SIGINT, SIGINT},
                                             {"SIGKILL", SIGKILL, SIGKILL},
                                             {"SIGTERM", SIGTERM, SIGTERM},
                                             {"SIGHUP", SIGHUP, SIGHUP},
                                             {"console closed", 0, 0}};
    for (const Fault& fault : faults) {
        Scratch scratch;
        const std::string log_text = busy_log();
        scratch.write("a.LOG", log_text);
        // Under wine the program gets a name of its own, so that ending it
        // by name ends no other test's program.
        RunOptions options;
        std::string image = "TEKO" + std::to_string(getpid()) + ".EXE";
        if (windows_program) {
            fs::copy_file(scratch.program(), scratch.root() / "bin" / image);
            fs::copy_file(scratch.pattern_path(), scratch.root() / "bin" / ("TEKO" + std::to_string(getpid()) + ".cfg"));
            options.program = (scratch.root() / "bin" / image).string();
        }
        std::set<std::string> programs = names_in(scratch.root() / "bin");
        Running running(scratch, {"a.LOG"}, options);
        ASSERT_TRUE(running.read_at_least(output_before_fault)) << fault.name;
        EXPECT_TRUE(scratch.exists("teko.out")) << fault.name << ": caught in the record loop";
        if (fault.signal > 0)
            running.send(fault.signal);
        else if (fault.signal < 0)
            terminate_windows_program(image);
        else
            running.close_output();
        RunResult result = running.finish();

        if (fault.signal >= 0) {
            EXPECT_EQ(result.signal, fault.ends_by) << fault.name;
        }
        if (fault.signal == 0) {
            // A console that went away fails the run as a full disk would.
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, console(shift_jis("標準出力に書き込めません（Broken pipe）。a.LOGは変更していません\r\n")));
            EXPECT_FALSE(scratch.exists("teko.out"));
        }
        EXPECT_EQ(scratch.read("a.LOG"), log_text) << fault.name;
        EXPECT_FALSE(scratch.exists("a.SAV")) << fault.name;
        std::set<std::string> left = names_in(scratch.work());
        left.erase("teko.out");
        EXPECT_EQ(left, std::set<std::string>{"a.LOG"}) << fault.name;
        EXPECT_EQ(names_in(scratch.root() / "bin"), programs) << fault.name;
        // What a killed run leaves in the work file is the start of the
        // filtered text, never anything else.
        if (scratch.exists("teko.out")) {
            std::string partial = scratch.read("teko.out");
            EXPECT_EQ(partial, filtered_prefix_of_size(partial.size())) << fault.name;
        }
    }
}

TEST(Permissions, work_file_has_the_input_mode_all_through_the_run)
{
    if (windows_program)
        GTEST_SKIP() << "Windows files have no permission bits, only the read-only attribute";
    for (unsigned mode : {0600u, 0640u, 0400u}) {
        Scratch scratch;
        const std::string log_text = busy_log();
        scratch.write("a.LOG", log_text);
        fs::permissions(scratch.work() / "a.LOG", static_cast<fs::perms>(mode));
        // Left open to everyone by some earlier run: it must be closed off
        // before the first kept line goes into it.
        scratch.write("teko.out", "left by an earlier run\n");
        fs::permissions(scratch.work() / "teko.out", fs::perms::all);
        Running running(scratch, {"a.LOG"}, {.umask = 0});
        ASSERT_TRUE(running.read_at_least(output_before_fault));
        EXPECT_EQ(mode_of(scratch.work() / "teko.out"), mode) << std::oct << mode << ": mid-run";
        RunResult result = running.finish();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(mode_of(scratch.work() / "a.LOG"), mode) << std::oct << mode;
        EXPECT_EQ(scratch.read("a.SAV"), log_text);
        EXPECT_EQ(scratch.read("a.LOG"), filtered_prefix_of_size((kept_line.size() + 2) * prompt_count));
    }
}

}  // namespace
}  // namespace teko::e2e
