// Several names in one call: one run each, in order, each output headed by
// its name, and one exit status for the call.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "harness.h"

namespace teko::e2e {
namespace {

const std::string log_text = "first\r\n>next\r\n\r\nlast\r\n";
const std::string filtered = "first\r\nlast\r\n";
const std::string plain_text = "nothing to delete\r\n";
const std::string report_lines = "    2: >next" + std::string(65, ' ') + "\r\n    3: " + std::string(70, ' ') + "\r\n";
const std::string cleaned = report_lines + shift_jis("\r\n  2 行が一致し削除しました。\r\n");
const std::string untouched = shift_jis("\r\n  削除対象行はありませんでした。\r\n");

std::string header(const std::string& name)
{
    return name + ":\r\n";
}

std::string cannot_open(const std::string& name)
{
    return name + shift_jis("はオープンできません\r\n");
}

// A name that cannot be opened, said on standard error with the reason.
std::string cannot_open_because(const std::string& name, const std::string& reason)
{
    return name + shift_jis("はオープンできません（" + reason + "）\r\n");
}

TEST(Store, each_name_is_cleaned_in_turn_under_its_header)
{
    struct Case {
        std::vector<std::string> names;
        std::string out;
    };
    const Case cases[] = {
        {{"a.LOG", "b.LOG"}, header("a.LOG") + cleaned + header("b.LOG") + cleaned},
        {{"a.LOG", "plain.LOG", "c.LOG"}, header("a.LOG") + cleaned + header("plain.LOG") + untouched +
                                              header("c.LOG") + cleaned},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        for (const std::string& name : c.names)
            scratch.write(name, name == "plain.LOG" ? plain_text : log_text);
        RunResult result = scratch.run(c.names);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, console(c.out));
        for (const std::string& name : c.names) {
            std::string backup = name.substr(0, name.find('.')) + ".SAV";
            if (name == "plain.LOG") {
                EXPECT_EQ(scratch.read(name), plain_text);
                EXPECT_FALSE(scratch.exists(backup));
            } else {
                EXPECT_EQ(scratch.read(name), filtered) << name;
                EXPECT_EQ(scratch.read(backup), log_text) << name;
            }
        }
        EXPECT_FALSE(scratch.exists("teko.out"));
    }
}

TEST(Store, a_name_that_cannot_be_opened_is_said_and_the_next_goes_on)
{
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {{"missing.LOG", "No such file or directory"},
                          {"folder", windows_program ? "" : "Is a directory"},
                          {"pipe", windows_program ? "" : "通常のファイルではありません"}};
    for (const Case& c : cases) {
        const std::string missing = c.name;
        Scratch scratch;
        fs::create_directory(scratch.work() / "folder");
        ASSERT_EQ(mkfifo((scratch.work() / "pipe").c_str(), 0600), 0);
        scratch.write("a.LOG", log_text);
        scratch.write("c.LOG", log_text);
        RunResult result = scratch.run({"a.LOG", missing, "c.LOG"});
        EXPECT_EQ(result.status, 1) << missing;
        EXPECT_EQ(result.out, console(header("a.LOG") + cleaned + header(missing) + header("c.LOG") + cleaned));
        // Under wine the reasons are wine's own choice of error.
        if (!windows_program || missing == "missing.LOG") {
            EXPECT_EQ(result.err, console(cannot_open_because(missing, c.reason)));
        }
        EXPECT_EQ(scratch.read("a.LOG"), filtered);
        EXPECT_EQ(scratch.read("c.LOG"), filtered);
        EXPECT_FALSE(scratch.exists("teko.out"));
    }
}

TEST(Store, a_taken_backup_name_keeps_that_input_and_removes_the_work_file)
{
    Scratch scratch;
    for (const char* name : {"a.LOG", "b.LOG", "c.LOG"})
        scratch.write(name, log_text);
    scratch.write("b.SAV", "older backup\r\n");
    RunResult result = scratch.run({"a.LOG", "b.LOG", "c.LOG"});
    EXPECT_EQ(result.status, 255);
    // TEKO.EXE gets the same reason from its C library.
    EXPECT_EQ(result.out, console(header("a.LOG") + cleaned + header("b.LOG") + cleaned +
                              shift_jis("  b.LOGは変更していません。バックアップ b.SAV を作れません（") +
                              "File exists" + shift_jis("）。\r\n") + header("c.LOG") + cleaned));
    EXPECT_EQ(scratch.read("b.LOG"), log_text);
    EXPECT_EQ(scratch.read("b.SAV"), "older backup\r\n");
    EXPECT_EQ(scratch.read("a.LOG"), filtered);
    EXPECT_EQ(scratch.read("c.LOG"), filtered);
    EXPECT_FALSE(scratch.exists("teko.out"));
}

TEST(Store, a_work_file_that_cannot_take_the_name_is_removed_and_the_input_returns)
{
    Scratch scratch;
    ForeignFile input(scratch, "a.LOG", log_text);
    if (input.path().empty())
        GTEST_SKIP() << "no second file system (/dev/shm) apart from the scratch directory";
    std::string name = input.path().string();
    scratch.write("b.LOG", log_text);
    RunResult result = scratch.run({name, "b.LOG"});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(read_file(input.path()), log_text);
    EXPECT_FALSE(fs::exists(input.backup()));
    // The reason is the system's own text, whatever it is.
    std::string refused = shift_jis("  " + name + "は変更していません。削除後のテキストをその名前に置けません（");
    std::size_t at = result.out.find(console(refused));
    ASSERT_NE(at, std::string::npos) << result.out;
    EXPECT_EQ(result.out.substr(0, at), console(header(name) + cleaned));
    // Then what to do about it, and the next name.
    EXPECT_NE(result.out.find(console(shift_jis("）。\r\n  TEKO はログのあるディレクトリで実行して下さい。\r\n") + header("b.LOG") + cleaned), at),
              std::string::npos);
    EXPECT_EQ(scratch.read("b.LOG"), filtered);
    EXPECT_FALSE(scratch.exists("teko.out"));
}

TEST(Store, exit_status_is_1_for_any_failure_then_255_for_any_unplaced_file)
{
    // Each letter is one name: c is cleaned, p has nothing to delete, k keeps
    // its input (its backup name is taken), m is missing.
    const std::pair<const char*, int> cases[] = {
        {"cc", 0}, {"pp", 0}, {"ck", 255}, {"kc", 255}, {"km", 1}, {"mk", 1}, {"mc", 1}, {"cpkm", 1},
    };
    for (const auto& [kinds, status] : cases) {
        Scratch scratch;
        std::vector<std::string> names;
        for (const char* kind = kinds; *kind != '\0'; ++kind) {
            std::string stem = std::to_string(names.size()) + *kind;
            names.push_back(stem + ".LOG");
            if (*kind != 'm')
                scratch.write(names.back(), *kind == 'p' ? plain_text : log_text);
            if (*kind == 'k')
                scratch.write(stem + ".SAV", "older backup\r\n");
        }
        RunResult result = scratch.run(names);
        EXPECT_EQ(result.status, status) << kinds;
        EXPECT_FALSE(scratch.exists("teko.out")) << kinds;
    }
}

TEST(Store, a_pattern_file_or_work_file_that_cannot_be_opened_ends_the_call)
{
    for (bool pattern_file : {true, false}) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        scratch.write("b.LOG", log_text);
        // The pattern file is read once, before any name; the work file is
        // met by the first run, and the message counts the names left.
        std::string out;
        std::string message;
        if (pattern_file) {
            fs::remove(scratch.pattern_path());
            message = cannot_open_because(program_view(scratch.pattern_path()), "No such file or directory");
        } else {
            fs::create_directory(scratch.work() / "teko.out");
            out = header("a.LOG");
            message = cannot_open("teko.out") + shift_jis("残りの 1 個のファイルは処理していません\r\n");
        }
        RunResult result = scratch.run({"a.LOG", "b.LOG"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, console(out));
        EXPECT_EQ(result.err, console(message));
        EXPECT_EQ(scratch.read("a.LOG"), log_text);
        EXPECT_EQ(scratch.read("b.LOG"), log_text);
        EXPECT_FALSE(scratch.exists("a.SAV") || scratch.exists("b.SAV"));
    }
}

TEST(Store, a_console_that_cannot_be_written_ends_the_call)
{
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    scratch.write("b.LOG", log_text);
    RunResult result = scratch.run({"a.LOG", "b.LOG"}, {.output = "/dev/full"});
    EXPECT_EQ(result.status, 1);
    // The first run's report and summary met the full device before its
    // renames, so nothing was placed; the call ended there.
    EXPECT_EQ(result.err, console(shift_jis("標準出力に書き込めません（No space left on device）。a.LOGは変更していません\r\n"
                                            "残りの 1 個のファイルは処理していません\r\n")));
    EXPECT_EQ(scratch.read("a.LOG"), log_text);
    EXPECT_FALSE(scratch.exists("a.SAV"));
    EXPECT_FALSE(scratch.exists("teko.out"));
    EXPECT_EQ(scratch.read("b.LOG"), log_text);
    EXPECT_FALSE(scratch.exists("b.SAV"));
}

TEST(Store, a_run_refused_on_an_error_path_leaves_no_file_open)
{
    if (windows_program)
        GTEST_SKIP() << "the limit on open files is a POSIX one, and wine itself needs more than it leaves";
    // Every name is the work file by another link, refused with its input
    // open; far more of them than the program may hold open at once.
    Scratch scratch;
    scratch.write("teko.out", log_text);
    std::vector<std::string> names;
    std::string out;
    std::string err;
    for (int i = 0; i < 100; ++i) {
        names.push_back("link" + std::to_string(i) + ".LOG");
        fs::create_hard_link(scratch.work() / "teko.out", scratch.work() / names.back());
        out += header(names.back());
        err += names.back() + shift_jis("は作業ファイル teko.out と同じファイルなので処理できません\r\n");
    }
    RunResult result = scratch.run(names, {.open_files_limit = 16});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, console(out));
    EXPECT_EQ(result.err, console(err));
    EXPECT_EQ(scratch.read("teko.out"), log_text);
}

TEST(Store, hidden_files_keep_backups_of_their_own)
{
    Scratch scratch;
    scratch.write(".x", log_text);
    scratch.write(".y", log_text);
    RunResult result = scratch.run({".x", ".y"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(scratch.read(".x.SAV"), log_text);
    EXPECT_EQ(scratch.read(".y.SAV"), log_text);
    EXPECT_FALSE(scratch.exists(".SAV"));
}

TEST(Store, a_wildcard_is_expanded_by_the_windows_program_and_left_to_the_shell_elsewhere)
{
    const std::vector<std::string> logs = {"b.LOG", "a.LOG", "C.LOG", "sub/a.LOG", "sub/b.LOG", "one/only.LOG"};
    Scratch scratch;
    fs::create_directory(scratch.work() / "sub");
    fs::create_directory(scratch.work() / "one");
    for (const std::string& name : logs)
        scratch.write(name, log_text);
    // Not a file; and not a long name that *.LOG matches, whatever its short form.
    fs::create_directory(scratch.work() / "d.LOG");
    scratch.write("x.LOGBAK", log_text);
    if (!windows_program) {
        // POSIX shells expand wildcards; a name that reaches the program holding
        // one is a name like any other, and here no such file exists.
        RunResult result = scratch.run({"*.LOG"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, console("*.LOG" + shift_jis("はオープンできません（No such file or directory）\r\n")));
        EXPECT_EQ(scratch.read("a.LOG"), log_text);
        return;
    }
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        int status;
        std::vector<std::string> cleaned_logs;
    };
    const Case cases[] = {
        // Ordinal order: upper case before lower case.
        {{"*.LOG"}, header("C.LOG") + cleaned + header("a.LOG") + cleaned + header("b.LOG") + cleaned, 0,
         {"C.LOG", "a.LOG", "b.LOG"}},
        {{"sub\\*.LOG"}, header("sub\\a.LOG") + cleaned + header("sub\\b.LOG") + cleaned, 0,
         {"sub/a.LOG", "sub/b.LOG"}},
        // A single match is one name: no header.
        {{"one\\*.LOG"}, cleaned, 0, {"one/only.LOG"}},
        // A wildcard that matches nothing stays a name that cannot be opened.
        {{"*.TXT"}, "", 1, {}},
        {{"*.TXT", "one\\o?ly.LOG"}, header("*.TXT") + header("one\\only.LOG") + cleaned, 1, {"one/only.LOG"}},
    };
    for (const Case& c : cases) {
        RunResult result = scratch.run(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments[0];
        EXPECT_EQ(result.out, console(c.out)) << c.arguments[0];
        for (const std::string& name : logs) {
            fs::path backup = fs::path(name).replace_extension(".SAV");
            bool expected = std::find(c.cleaned_logs.begin(), c.cleaned_logs.end(), name) != c.cleaned_logs.end();
            EXPECT_EQ(scratch.exists(backup), expected) << c.arguments[0] << ": " << name;
            if (!expected)
                continue;
            EXPECT_EQ(scratch.read(backup), log_text) << name;
            EXPECT_EQ(scratch.read(name), filtered) << name;
            fs::remove(scratch.work() / backup);
            scratch.write(name, log_text);
        }
        EXPECT_EQ(scratch.read("x.LOGBAK"), log_text);
        EXPECT_FALSE(scratch.exists("x.SAV"));
    }
}

}  // namespace
}  // namespace teko::e2e
