// Several names in one call: one run each, in order, each output headed by
// its name, and one exit status for the call.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "harness.h"

namespace teko::e2e {
namespace {

const std::string plain_text = "nothing to delete\r\n";

// What a call printed for one log: first, under its header, its report (or
// that it had nothing to delete), then its summary once it is placed.
struct Said {
    std::string name;
    std::string first;
    std::string summary;  // "" when nothing was to be placed
};

// Standard output of a call over several logs: each log's header and report
// as it is run; the summaries of the logs whose placing waits after their
// group is placed, each under its name again. On Windows each log is placed
// at its run's end, its summary right after its report.
std::string call_output(const std::vector<Said>& logs)
{
    std::string out;
    std::string after;
    for (const Said& log : logs) {
        out += header(log.name) + log.first;
        if (log.summary.empty())
            continue;
        if (windows_program)
            out += log.summary;
        else
            after += header(log.name) + log.summary;
    }
    return out + after;
}

// The summary of a log of the work directory whose two lines matched, as
// the files on disk say it must read.
std::string summary_of(const Scratch& scratch, const std::string& name)
{
    std::string backup = name.substr(0, name.rfind('.')) + ".SAV";
    return shift_jis(summary_on_disk(scratch.work() / name, scratch.work() / backup, log_text, filtered, 2, name));
}

// A log that was cleaned, or had its lines matched and then was not replaced.
Said matched(const Scratch& scratch, const std::string& name)
{
    return {name, report_lines, summary_of(scratch, name)};
}

// A name that cannot be opened, said on standard error with the reason.
std::string cannot_open_because(const std::string& name, const std::string& reason)
{
    // The name is joined as it is; only the message and the reason pass through shift_jis.
    return name + shift_jis("はオープンできません（" + reason + "）\r\n");
}

// The calls the call shim wraps, as it counts them, in a call that cleans
// `count` small logs.
std::map<std::string, long> calls_cleaning(int count)
{
    Scratch scratch;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back("log" + std::to_string(i) + ".LOG");
        scratch.write(names.back(), log_text);
    }
    fs::path counts = scratch.root() / "calls";
    RunResult result = scratch.run(names, {.environment = shim({"TEKO_SHIM_COUNTS=" + counts.string()})});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(names_in(scratch.work()).size(), 2u * static_cast<std::size_t>(count));
    std::map<std::string, long> calls;
    std::istringstream lines(read_file(counts));
    std::string call;
    long made = 0;
    while (lines >> call >> made)
        calls[call] = made;
    return calls;
}

TEST(Store, a_log_costs_no_more_calls_than_its_budget)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
#if defined(TEKO_SANITIZED)
    GTEST_SKIP() << "the budget is the release program's; the sanitizers' runtime makes calls of its own";
#endif
    // The budget of doc/benchmark.md, in the shim's terms: a call of one
    // log (its pattern file and start included), and each log more in a
    // window (a call of 9 logs less one of 3, over 6). Each check of a log
    // is made once; a call more is a check made twice, or a new one that
    // must say why.
    struct Budget {
        const char* call;
        long alone;
        long in_window;
    };
    const Budget budget[] = {
        {"openat", 4, 2}, {"open", 2, 2},     {"renameat2", 1, 1}, {"renameat", 0, 0}, {"linkat", 2, 2},
        {"unlinkat", 1, 1}, {"fstatat", 7, 7}, {"stat", 2, 3},      {"read", 4, 2},     {"write", 3, 2},
        {"close", 8, 6},  {"fstat", 12, 9},  {"fsync", 2, 1},     {"syncfs", 0, 0},   {"futimens", 1, 1},
        {"fchmod", 2, 2}, {"flock", 1, 1},    {"fcntl", 9, 5},
    };
    std::map<std::string, long> one = calls_cleaning(1);
    std::map<std::string, long> three = calls_cleaning(3);
    std::map<std::string, long> nine = calls_cleaning(9);
    long alone = 0;
    long in_window = 0;
    for (const Budget& b : budget) {
        ASSERT_EQ(one.count(b.call), 1u) << b.call << ": not counted";
        long per_log = (nine[b.call] - three[b.call]) / 6;
        EXPECT_LE(one[b.call], b.alone) << b.call << ", one log";
        EXPECT_LE(per_log, b.in_window) << b.call << ", each log of a window";
        alone += one[b.call];
        in_window += per_log;
    }
    EXPECT_LE(alone, 61);
    EXPECT_LE(in_window, 47);
}

TEST(Store, each_name_is_cleaned_in_turn_under_its_header)
{
    // Quiet, each header heads only the log's summary, said once it is true.
    struct Case {
        std::vector<std::string> names;
        bool quiet;
    };
    const Case cases[] = {
        {{"a.LOG", "b.LOG"}, false},
        {{"a.LOG", "plain.LOG", "c.LOG"}, false},
        {{"a.LOG", "plain.LOG", "c.LOG"}, true},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        for (const std::string& name : c.names)
            scratch.write(name, name == "plain.LOG" ? plain_text : log_text);
        std::vector<std::string> arguments = c.names;
        if (c.quiet)
            arguments.insert(arguments.begin(), "-q");
        RunResult result = scratch.run(arguments);
        EXPECT_EQ(result.status, 0);
        std::vector<Said> said;
        std::string quiet_out;
        // Without a window (Windows) each summary comes at its run's end.
        for (const std::string& name : c.names) {
            said.push_back(name == "plain.LOG" ? Said{name, untouched, ""} : matched(scratch, name));
            if (name == "plain.LOG" || windows_program)
                quiet_out += header(name) + (name == "plain.LOG" ? untouched : summary_of(scratch, name));
        }
        for (const std::string& name : c.names)
            if (name != "plain.LOG" && !windows_program)
                quiet_out += header(name) + summary_of(scratch, name);
        EXPECT_EQ(result.out, console(c.quiet ? quiet_out : call_output(said)));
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
        std::set<std::string> left;
        for (const std::string& name : c.names) {
            left.insert(name);
            if (name != "plain.LOG")
                left.insert(name.substr(0, name.find('.')) + ".SAV");
        }
        EXPECT_EQ(names_in(scratch.work()), left);
    }
}

TEST(Store, a_name_that_cannot_be_opened_is_said_and_the_next_goes_on)
{
    struct Case {
        const char* name;
        std::string reason;
    };
    const Case cases[] = {{"missing.LOG", missing_file_reason},
                          {"folder", folder_reason},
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
        EXPECT_EQ(result.out, console(call_output({matched(scratch, "a.LOG"), {missing, "", ""}, matched(scratch, "c.LOG")})));
        // Under wine the reasons are wine's own choice of error.
        if (!windows_program || missing != "pipe") {
            EXPECT_EQ(result.err, console(cannot_open_because(missing, c.reason)));
        }
        EXPECT_EQ(scratch.read("a.LOG"), filtered);
        EXPECT_EQ(scratch.read("c.LOG"), filtered);
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "a.SAV", "c.LOG", "c.SAV", "folder", "pipe"})) << missing;
    }
}

TEST(Store, a_taken_backup_name_keeps_that_input_and_says_so_as_for_one_name)
{
    Scratch scratch;
    for (const char* name : {"a.LOG", "b.LOG", "c.LOG"})
        scratch.write(name, log_text);
    scratch.write("b.SAV", "older backup\r\n");
    RunResult result = scratch.run({"a.LOG", "b.LOG", "c.LOG"});
    EXPECT_EQ(result.status, 255);
    // Every run's report and summary as they are made; what the placing
    // found, on standard error, after the window of runs placed together
    // and headed by the log's name; on Windows each run is placed at its end.
    const std::string said = shift_jis("  b.SAVは既にあります。\r\n  b.LOGは変更していません。\r\n" +
                                       keep_backup_advice("b.SAV"));
    EXPECT_EQ(result.out,
              console(call_output({matched(scratch, "a.LOG"), matched(scratch, "b.LOG"), matched(scratch, "c.LOG")})));
    EXPECT_NE(result.out.find(shift_jis("2 行が一致しましたが、b.LOGは置き換えていません。")), std::string::npos);
    EXPECT_EQ(result.err, console(windows_program ? said : header("b.LOG") + said));
    EXPECT_EQ(scratch.read("b.LOG"), log_text);
    EXPECT_EQ(scratch.read("b.SAV"), "older backup\r\n");
    EXPECT_EQ(scratch.read("a.LOG"), filtered);
    EXPECT_EQ(scratch.read("c.LOG"), filtered);
    EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "a.SAV", "b.LOG", "b.SAV", "c.LOG", "c.SAV"}));
}

TEST(Store, logs_on_another_file_system_are_cleaned_beside_the_others)
{
    Scratch scratch;
    ForeignFile input(scratch, "a.LOG", log_text);
    if (input.path().empty())
        GTEST_SKIP() << "no second file system (/dev/shm) apart from the scratch directory";
    std::string name = program_view(input.path());
    scratch.write("b.LOG", log_text);
    RunResult result = scratch.run({name, "b.LOG"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              console(call_output({{name, report_lines,
                                    shift_jis(summary_on_disk(input.path(), input.backup(), log_text, filtered, 2, name))},
                                   matched(scratch, "b.LOG")})));
    EXPECT_EQ(read_file(input.path()), filtered);
    EXPECT_EQ(read_file(input.backup()), log_text);
    EXPECT_EQ(scratch.read("b.LOG"), filtered);
    EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"b.LOG", "b.SAV"}));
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
        // Cleaned logs and old backups have their backups; the others none.
        std::set<std::string> left;
        for (std::size_t at = 0; at < names.size(); ++at) {
            char kind = kinds[at];
            if (kind != 'm')
                left.insert(names[at]);
            if (kind == 'c' || kind == 'k')
                left.insert(std::to_string(at) + kind + ".SAV");
        }
        RunResult result = scratch.run(names);
        EXPECT_EQ(result.status, status) << kinds;
        EXPECT_EQ(names_in(scratch.work()), left) << kinds;
    }
}

TEST(Store, a_pattern_file_that_cannot_be_opened_ends_the_call_before_any_name)
{
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    scratch.write("b.LOG", log_text);
    fs::remove(scratch.pattern_path());
    RunResult result = scratch.run({"a.LOG", "b.LOG"});
    EXPECT_EQ(result.status, 1);
    // Two names were given, yet not even the first header is printed, so the pattern file has to
    // be opened before any name is begun.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, console(cannot_open_because(program_view(scratch.pattern_path()), missing_file_reason)));
    EXPECT_EQ(scratch.read("a.LOG"), log_text);
    EXPECT_EQ(scratch.read("b.LOG"), log_text);
    EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "b.LOG"}));
}

TEST(Store, a_log_whose_directory_cannot_be_written_is_said_and_the_next_goes_on)
{
    if (windows_program)
        GTEST_SKIP() << "a Linux mount";
    Scratch scratch;
    MountedFileSystem logs(scratch, "logs");
    if (logs.path().empty())
        GTEST_SKIP() << "mounting a file system takes root";
    std::ofstream(logs.path() / "a.LOG", std::ios::binary) << log_text;
    ASSERT_TRUE(logs.make_read_only());
    std::string name = (logs.path() / "a.LOG").string();
    scratch.write("b.LOG", log_text);
    RunResult result = scratch.run({name, "b.LOG"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, console(call_output({{name, "", ""}, matched(scratch, "b.LOG")})));
    EXPECT_EQ(result.err, console(logs.path().string() + shift_jis("に作業ファイルを作れません（Read-only file system）。\r\n  ") +
                                  name + shift_jis("は変更していません。\r\n")));
    EXPECT_EQ(read_file(logs.path() / "a.LOG"), log_text);
    EXPECT_EQ(scratch.read("b.LOG"), filtered);
}

TEST(Store, a_console_that_cannot_be_written_ends_the_call)
{
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    scratch.write("b.LOG", log_text);
    // Every write to /dev/full fails with ENOSPC, which makes it a full disk at no cost. Standard
    // output goes to that device, so the test checks only the status, standard error and the
    // files.
    RunResult result = scratch.run({"a.LOG", "b.LOG"}, {.output = "/dev/full"});
    // The message expected below counts one file as not processed: of the two names, a.LOG was
    // begun and b.LOG was not.
    EXPECT_EQ(result.status, 1);
    // The first run's report and summary met the full device before its
    // renames, so nothing was placed; the call ended there.
    EXPECT_EQ(result.err, console(shift_jis("標準出力に書き込めません（" + disk_full_reason + "）。\r\n  a.LOGは変更していません。\r\n"
                                            "残りの 1 個のファイルは処理していません\r\n")));
    EXPECT_EQ(scratch.read("a.LOG"), log_text);
    EXPECT_FALSE(scratch.exists("a.SAV"));
    EXPECT_EQ(scratch.read("b.LOG"), log_text);
    EXPECT_FALSE(scratch.exists("b.SAV"));
}

TEST(Store, a_run_refused_on_an_error_path_leaves_no_file_open)
{
    if (windows_program)
        GTEST_SKIP() << "the limit on open files is a POSIX one, and wine itself needs more than it leaves";
    // Every name is its own backup name, refused with its input open and
    // locked; far more of them than the program may hold open at once.
    Scratch scratch;
    std::vector<std::string> names;
    std::string out;
    std::string err;
    // A limit of 16 leaves at most 13 descriptors beside the three standard ones. If each refused
    // name kept one open, the fourteenth at the latest would fail with another message, and the
    // comparison of standard error would show it.
    for (int i = 0; i < 100; ++i) {
        names.push_back("log" + std::to_string(i) + ".SAV");
        scratch.write(names.back(), log_text);
        // The two streams are gathered apart, because all headers arrive on one and all refusals
        // on the other.
        out += header(names.back());
        err += names.back() + shift_jis("はバックアップと同じ名前になるので処理できません。\r\n"
                                        "  拡張子を .SAV 以外に変えてから、もう一度実行して下さい。\r\n");
    }
    RunResult result = scratch.run(names, {.open_files_limit = 16});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, console(out));
    EXPECT_EQ(result.err, console(err));
    EXPECT_EQ(scratch.read("log0.SAV"), log_text);
}

TEST(Store, more_logs_than_may_be_open_at_once_are_all_cleaned)
{
    if (windows_program)
        GTEST_SKIP() << "the limit on open files is a POSIX one, and wine itself needs more than it leaves";
    // A placed log's descriptor and lock must go with it, or a store larger
    // than the limit fails part-way.
    Scratch scratch;
    std::vector<std::string> names;
    // Forty logs are well past the limit of 16, so descriptors have to be released while the call
    // is still going on.
    for (int i = 0; i < 40; ++i) {
        names.push_back("log" + std::to_string(i) + ".LOG");
        scratch.write(names.back(), log_text);
    }
    RunResult result = scratch.run(names, {.open_files_limit = 16});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    for (const std::string& name : names) {
        EXPECT_EQ(scratch.read(name), filtered) << name;
        // Dropping the last four characters removes ".LOG", so "log7.LOG" gives "log7.SAV".
        EXPECT_EQ(scratch.read(name.substr(0, name.size() - 4) + ".SAV"), log_text) << name;
    }
}

// Logs of about `kib` KiB whose lines name the log, a prompt and its blank
// line every ten lines; `filtered` gets the log without them.
std::string numbered_log(int log, std::size_t kib, std::string& filtered)
{
    std::string text;
    filtered.clear();
    for (int line = 0; text.size() < kib * 1024; ++line) {
        std::string kept = "log " + std::to_string(log) + " line " + std::to_string(line) + " " +
                           std::string(static_cast<std::size_t>(line % 90), 'x') + "\r\n";
        text += kept;
        filtered += kept;
        if (line % 10 == 9)
            text += ">next " + std::to_string(line) + "\r\n\r\n";
    }
    return text;
}

// The blocks a run reads and writes in are kept from one log to the next
// and fitted to each: a small log after a large one, and a large one after
// a small one, get exactly their own bytes.
TEST(Store, logs_large_and_small_in_turn_each_get_their_own_bytes)
{
    const std::size_t sizes[] = {2, 300, 3, 70, 1, 300, 130};
    Scratch scratch;
    std::vector<std::string> names;
    std::vector<std::string> logs;
    std::vector<std::string> expected;
    for (std::size_t at = 0; at < std::size(sizes); ++at) {
        std::string filtered;
        logs.push_back(numbered_log(static_cast<int>(at), sizes[at], filtered));
        expected.push_back(filtered);
        names.push_back("L" + std::to_string(at) + ".LOG");
        scratch.write(names.back(), logs.back());
    }
    RunResult result = scratch.run(names);
    EXPECT_EQ(result.status, 0) << result.err;
    for (std::size_t at = 0; at < names.size(); ++at) {
        EXPECT_TRUE(scratch.read(names[at]) == expected[at]) << names[at] << " is not its log without its prompts";
        EXPECT_TRUE(scratch.read("L" + std::to_string(at) + ".SAV") == logs[at]) << names[at] << "'s backup";
    }
    // And one name at a time, each a call of its own.
    for (std::size_t at = 0; at < 2; ++at) {
        scratch.write(names[at], logs[at]);
        fs::remove(scratch.work() / ("L" + std::to_string(at) + ".SAV"));
        EXPECT_EQ(scratch.run({names[at]}).status, 0);
        EXPECT_TRUE(scratch.read(names[at]) == expected[at]) << names[at];
    }
}

TEST(Store, hidden_files_keep_backups_of_their_own)
{
    Scratch scratch;
    scratch.write(".x", log_text);
    scratch.write(".y", log_text);
    RunResult result = scratch.run({".x", ".y"});
    EXPECT_EQ(result.status, 0);
    // The leading dot belongs to the name and does not start an extension. Taken as an extension,
    // both files would have ".SAV" as their backup, and the second would find it taken.
    EXPECT_EQ(scratch.read(".x.SAV"), log_text);
    EXPECT_EQ(scratch.read(".y.SAV"), log_text);
    EXPECT_FALSE(scratch.exists(".SAV"));
}

TEST(Store, a_wildcard_is_expanded_by_the_windows_program_and_left_to_the_shell_elsewhere)
{
    // The names are out of order on purpose, so the sorted output expected below cannot come from
    // the order of creation.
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
        // There is one name only, so no header is expected on standard output and the message
        // names the pattern just as it was typed.
        EXPECT_EQ(result.err, console("*.LOG" + shift_jis("はオープンできません（" + missing_file_reason + "）\r\n")));
        EXPECT_EQ(scratch.read("a.LOG"), log_text);
        return;
    }
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        int status;
        // These are host paths with forward slashes, to be matched against logs, while the
        // arguments and headers use the backslashes of the Windows program.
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
        {{"*.TXT", "one\\o?ly.LOG"}, header("*.TXT") + header("one\\only.LOG") + cleaned, 1,
         {"one/only.LOG"}},
    };
    // All cases share one Scratch, so each has to leave the logs as it found them.
    for (const Case& c : cases) {
        RunResult result = scratch.run(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments[0];
        EXPECT_EQ(result.out, console(c.out)) << c.arguments[0];
        for (const std::string& name : logs) {
            fs::path backup = fs::path(name).replace_extension(".SAV");
            bool expected = std::find(c.cleaned_logs.begin(), c.cleaned_logs.end(), name) != c.cleaned_logs.end();
            // Logs outside the expected list must have no backup: "*.LOG", for one, must not reach
            // down into sub or one.
            EXPECT_EQ(scratch.exists(backup), expected) << c.arguments[0] << ": " << name;
            if (!expected)
                continue;
            EXPECT_EQ(scratch.read(backup), log_text) << name;
            EXPECT_EQ(scratch.read(name), filtered) << name;
            // Both steps are needed for the next case, as one/only.LOG is cleaned twice. A backup
            // left here would count as a taken name, and a log already filtered would have nothing
            // to delete.
            fs::remove(scratch.work() / backup);
            scratch.write(name, log_text);
        }
        EXPECT_EQ(scratch.read("x.LOGBAK"), log_text);
        // x.SAV is the backup that would appear if x.LOGBAK had been matched and cleaned.
        EXPECT_FALSE(scratch.exists("x.SAV"));
    }
}

// A log without an extension whose name a folder just takes: its backup
// name, four characters longer, does not fit, and the run says so.
TEST(Backup, a_backup_name_too_long_for_the_folder_is_said_and_the_log_kept)
{
    Scratch scratch;
    const std::string name(253, 'N');
    scratch.write(name, log_text);
    RunResult result = scratch.run({name});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.out, console(report_lines + shift_jis(summary_on_disk(scratch.work() / name,
                                                                           scratch.work() / (name + ".SAV"),
                                                                           log_text, filtered, 2, name))));
    EXPECT_EQ(result.err, console(shift_jis("  バックアップ " + name + ".SAV を作れません（" + name_too_long_reason +
                                            "）。\r\n  " + name + "は変更していません。\r\n")));
    EXPECT_EQ(scratch.read(name), log_text);
    EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{name});
}

}  // namespace
}  // namespace teko::e2e
