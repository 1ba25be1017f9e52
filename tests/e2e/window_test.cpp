// Several logs in one call: their placing waits until a window of finished
// runs is placed together. Whatever fails, or kills the program, while runs
// wait or are placed, every log of the window must be whole under its name
// or its backup name, and a placing that fails is said after the window on
// standard error, headed by the log's name.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include "harness.h"
#include "running.h"

namespace teko::e2e {
namespace {


// The lines of the shim's log of calls.
std::vector<std::string> calls_in(const fs::path& log)
{
    std::vector<std::string> lines;
    std::istringstream in(read_file(log));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const std::vector<std::string> abc = {"a.LOG", "b.LOG", "c.LOG"};

// The summary of a log of the work directory whose two lines matched, as
// the files on disk say it must read.
std::string summary_of(const Scratch& scratch, const std::string& name)
{
    return shift_jis(summary_on_disk(scratch.work() / name, scratch.work() / backup_of(name), log_text, filtered, 2, name));
}

// On Windows each run is placed at its end: the console's handler takes away
// one work file, so no others may wait.
constexpr char no_window[] = "the Windows program places each run at its end";

TEST(Window, a_placing_that_fails_is_said_after_the_window_and_every_other_log_is_placed)
{
    struct Case {
        const char* what;
        std::vector<std::string> settings;  // for the shim; empty: none
        bool old_backup_of_b;
        int status;
        std::set<std::string> kept;         // the logs left as they were
        std::string err;
    };
    const std::string b_unchanged = "  b.LOGは変更していません。\r\n";
    const std::vector<Case> cases = {
        {"a taken backup name", {}, true, 255, {"b.LOG"},
         header("b.LOG") + shift_jis("  b.SAVは既にあります。\r\n" + b_unchanged +
                                     keep_backup_advice("b.SAV"))},
        {"a failed rename", {"TEKO_SHIM_RENAME_FAILS=b.LOG"}, false, 255, {"b.LOG"},
         header("b.LOG") + shift_jis("  削除後のテキストを b.LOG に置けません（Input/output error）。\r\n" + b_unchanged)},
        {"a failed sync of the data", {"TEKO_SHIM_FSYNC_FAILS=file"}, false, 1, {"a.LOG", "b.LOG", "c.LOG"},
         [] {
             std::string said;
             for (const std::string& name : abc)
                 said += header(name) + shift_jis("削除後のテキストを書き込めません（Input/output error）。\r\n  " + name +
                                                  "は変更していません。\r\n");
             return said;
         }()},
        {"a failed sync of the names", {"TEKO_SHIM_FSYNC_FAILS=directory"}, false, 1, {},
         [] {
             std::string said;
             for (const std::string& name : abc)
                 said += header(name) + shift_jis("  名前の変更をディスクに書き込めません（Input/output error）。\r\n  " +
                                                  name + "と " + backup_of(name) + " はできています。\r\n");
             return said;
         }()},
    };
    if (windows_program)
        GTEST_SKIP() << no_window;
    for (const Case& c : cases) {
        Scratch scratch;
        for (const std::string& name : abc)
            scratch.write(name, log_text);
        if (c.old_backup_of_b)
            scratch.write("b.SAV", "older backup\r\n");
        RunOptions options;
        if (!c.settings.empty())
            options.environment = shim(c.settings);
        RunResult result = scratch.run(abc, options);
        EXPECT_EQ(result.status, c.status) << c.what;
        // Every run's report comes as it is made; the summaries after the
        // window is placed, each true of its log.
        EXPECT_EQ(result.out, console(header("a.LOG") + report_lines + header("b.LOG") + report_lines + header("c.LOG") +
                                      report_lines + header("a.LOG") + summary_of(scratch, "a.LOG") + header("b.LOG") +
                                      summary_of(scratch, "b.LOG") + header("c.LOG") + summary_of(scratch, "c.LOG")))
            << c.what;
        EXPECT_EQ(result.err, console(c.err)) << c.what;
        std::set<std::string> expected;
        for (const std::string& name : abc) {
            expected.insert(name);
            if (c.kept.count(name) != 0) {
                EXPECT_EQ(scratch.read(name), log_text) << c.what << ": " << name;
                continue;
            }
            EXPECT_EQ(scratch.read(name), filtered) << c.what << ": " << name;
            EXPECT_EQ(scratch.read(backup_of(name)), log_text) << c.what << ": " << name;
            expected.insert(backup_of(name));
        }
        if (c.old_backup_of_b) {
            EXPECT_EQ(scratch.read("b.SAV"), "older backup\r\n") << c.what;
            expected.insert("b.SAV");
        }
        EXPECT_EQ(names_in(scratch.work()), expected) << c.what;
    }
}

TEST(Window, an_input_changed_while_its_placing_waits_keeps_its_new_text)
{
    if (windows_program)
        GTEST_SKIP() << no_window;
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    scratch.write("b.LOG", log_text);
    const std::string busy = busy_log();
    scratch.write("busy.LOG", busy);
    Running running(scratch, {"a.LOG", "b.LOG", "busy.LOG"});
    // a.LOG and b.LOG are filtered and wait; the last run is under way.
    ASSERT_TRUE(running.read_at_least(output_mid_run));
    std::ofstream(scratch.work() / "a.LOG", std::ios::binary | std::ios::app) << "added\r\n";
    RunResult result = running.finish();
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, console(header("a.LOG") + shift_jis("  a.LOGは実行中に変更されたので置き換えていません。\r\n")));
    // Each summary, after the window, says what the files show: a.LOG
    // kept the text it was changed to.
    std::string busy_summary = shift_jis(summary_on_disk(scratch.work() / "busy.LOG", scratch.work() / "busy.SAV", busy,
                                                         busy_filtered(), 2 * busy_prompts, "busy.LOG"));
    std::string summaries = header("a.LOG") + summary_of(scratch, "a.LOG") + header("b.LOG") + summary_of(scratch, "b.LOG") +
                            header("busy.LOG") + busy_summary;
    EXPECT_NE(summary_of(scratch, "a.LOG").find(shift_jis("置き換えていません")), std::string::npos);
    const std::string said = console(summaries);
    ASSERT_GE(result.out.size(), said.size());
    EXPECT_EQ(result.out.substr(result.out.size() - said.size()), said);
    EXPECT_EQ(scratch.read("a.LOG"), log_text + "added\r\n");
    EXPECT_EQ(scratch.read("b.LOG"), filtered);
    EXPECT_EQ(scratch.read("b.SAV"), log_text);
    EXPECT_TRUE(same_bytes(scratch.read("busy.LOG"), busy_filtered()));
    EXPECT_TRUE(same_bytes(scratch.read("busy.SAV"), busy));
    EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "b.LOG", "b.SAV", "busy.LOG", "busy.SAV"}));
}

TEST(Window, a_console_that_fails_places_the_runs_whose_report_was_written_and_says_them)
{
    if (windows_program)
        GTEST_SKIP() << no_window;
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    scratch.write("b.LOG", log_text);
    const std::string busy = busy_log();
    scratch.write("busy.LOG", busy);
    scratch.write("later.LOG", log_text);
    Running running(scratch, {"a.LOG", "b.LOG", "busy.LOG", "later.LOG"});
    ASSERT_TRUE(running.read_at_least(output_mid_run));
    running.close_output();
    RunResult result = running.finish();
    EXPECT_EQ(result.status, 1);
    // Their summaries met the closed pipe: standard error says what became
    // of them instead.
    EXPECT_EQ(result.err, console(shift_jis("標準出力に書き込めません（" + broken_pipe_reason + "）。\r\n"
                                            "  a.LOGは 2 行を削除して置き換えました。\r\n"
                                            "  b.LOGは 2 行を削除して置き換えました。\r\n"
                                            "  busy.LOGは変更していません。\r\n"
                                            "残りの 1 個のファイルは処理していません\r\n")));
    for (const char* name : {"a.LOG", "b.LOG"}) {
        EXPECT_EQ(scratch.read(name), filtered) << name;
        EXPECT_EQ(scratch.read(backup_of(name)), log_text) << name;
    }
    EXPECT_TRUE(same_bytes(scratch.read("busy.LOG"), busy));
    EXPECT_EQ(scratch.read("later.LOG"), log_text);
    EXPECT_EQ(names_in(scratch.work()),
              (std::set<std::string>{"a.LOG", "a.SAV", "b.LOG", "b.SAV", "busy.LOG", "later.LOG"}));
}

TEST(Window, a_log_named_again_or_through_a_link_is_placed_before_it_is_read_again)
{
    struct Case {
        const char* what;
        std::string second;   // the second name given
        bool hard_link;       // it is a hard link to a.LOG; else a symbolic one (or a.LOG itself)
        std::string out_of_second;
    };
    const std::vector<Case> cases = {
        // The second run reads what the first placed: nothing left to delete.
        {"the same name", "a.LOG", false, untouched},
        {"a symbolic link", "sym.LOG", false, untouched},
        // A second name of the log as it was: cleaned on its own.
        {"a hard link", "hard.LOG", true, cleaned},
    };
    for (const Case& c : cases) {
        if (windows_program && c.second != "a.LOG")
            continue;  // links under wine are another story (see the files tests)
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        if (c.second != "a.LOG") {
            if (c.hard_link)
                fs::create_hard_link(scratch.work() / "a.LOG", scratch.work() / c.second);
            else
                fs::create_symlink("a.LOG", scratch.work() / c.second);
        }
        RunResult result = scratch.run({"a.LOG", c.second});
        EXPECT_EQ(result.status, 0) << c.what << result.err;
        // The first run's summary is said when it is placed, before the
        // second run begins.
        std::string second = c.out_of_second == untouched ? untouched : report_lines;
        std::string second_summary = c.out_of_second == untouched ? "" : summary_of(scratch, c.second);
        EXPECT_EQ(result.out, console(windows_program ? header("a.LOG") + cleaned + header(c.second) + c.out_of_second
                                                      : header("a.LOG") + report_lines + header("a.LOG") +
                                                            summary_of(scratch, "a.LOG") + header(c.second) + second +
                                                            (second_summary.empty() ? "" : header(c.second) + second_summary)))
            << c.what;
        EXPECT_EQ(scratch.read("a.LOG"), filtered) << c.what;
        EXPECT_EQ(scratch.read("a.SAV"), log_text) << c.what;
        if (c.hard_link) {
            EXPECT_EQ(scratch.read(c.second), filtered) << c.what;
            EXPECT_EQ(scratch.read(backup_of(c.second)), log_text) << c.what;
        }
    }
}

TEST(Window, data_is_synced_for_every_log_before_any_name_changes_and_each_directory_once_after)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    Scratch scratch;
    fs::create_directory(scratch.work() / "sub");
    const std::vector<std::string> names = {"a.LOG", "sub/b.LOG", "c.LOG", "sub/d.LOG"};
    for (const std::string& name : names)
        scratch.write(name, log_text);
    fs::path calls = scratch.root() / "calls";
    RunResult result = scratch.run(names, {.environment = shim({"TEKO_SHIM_LOG=" + calls.string()})});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string work = fs::canonical(scratch.work()).string();
    std::string sub = work + "/sub";
    long last_data_sync = -1;
    long first_name_change = -1;
    long last_name_change = -1;
    long first_directory_sync = -1;
    std::map<std::string, int> directory_syncs;
    std::vector<std::string> lines = calls_in(calls);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        long at = static_cast<long>(i);
        if (line == "fsync " + work || line == "fsync " + sub) {
            ++directory_syncs[line];
            if (first_directory_sync < 0)
                first_directory_sync = at;
        } else if (line.rfind("fsync ", 0) == 0) {
            last_data_sync = at;
        } else if (line.rfind("linkat ", 0) == 0 && line.size() > 4 && line.compare(line.size() - 4, 4, ".SAV") == 0) {
            if (first_name_change < 0)
                first_name_change = at;
        } else if (line.rfind("renameat2 ", 0) == 0) {
            last_name_change = at;
        }
    }
    ASSERT_GE(last_data_sync, 0) << read_file(calls);
    EXPECT_LT(last_data_sync, first_name_change) << read_file(calls);
    EXPECT_LT(last_name_change, first_directory_sync) << read_file(calls);
    EXPECT_EQ(directory_syncs, (std::map<std::string, int>{{"fsync " + work, 1}, {"fsync " + sub, 1}}))
        << read_file(calls);
    for (const std::string& name : names) {
        EXPECT_EQ(scratch.read(name), filtered) << name;
        EXPECT_EQ(scratch.read(backup_of(name)), log_text) << name;
    }
}

TEST(Window, is_bounded_by_its_count_of_logs_its_bytes_and_the_open_file_limit)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    // Each window placed syncs the directory once, so the syncs count the
    // windows.
    // A log of 30 MiB that keeps nearly all of it: the window counts the
    // bytes its work files hold.
    std::string large_filtered;
    const std::string long_line = std::string(1022, 'k') + "\r\n";
    while (large_filtered.size() < (30u << 20))
        large_filtered += long_line;
    const std::string large_log = ">next\r\n\r\n" + large_filtered;
    struct Case {
        const char* what;
        int logs;
        const std::string* text;
        const std::string* text_filtered;
        long open_files_limit;
        int windows;
    };
    const Case cases[] = {
        {"64 logs at most", 65, &log_text, &filtered, -1, 2},
        {"64 MiB at most: the third log of 30 MiB waits for the next window", 3, &large_log, &large_filtered, -1, 2},
        // 40 descriptors leave room for 8 runs to wait.
        {"few open files", 20, &log_text, &filtered, 40, 3},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        std::vector<std::string> names;
        for (int i = 0; i < c.logs; ++i) {
            names.push_back("log" + std::to_string(i) + ".LOG");
            scratch.write(names.back(), *c.text);
        }
        fs::path calls = scratch.root() / "calls";
        RunResult result = scratch.run(names, {.open_files_limit = c.open_files_limit,
                                               .environment = shim({"TEKO_SHIM_LOG=" + calls.string()})});
        EXPECT_EQ(result.status, 0) << c.what << result.err;
        std::string directory = "fsync " + fs::canonical(scratch.work()).string();
        int syncs = 0;
        for (const std::string& line : calls_in(calls))
            syncs += line == directory;
        EXPECT_EQ(syncs, c.windows) << c.what;
        for (const std::string& name : names) {
            EXPECT_TRUE(same_bytes(scratch.read(name), *c.text_filtered)) << c.what << ": " << name;
            EXPECT_TRUE(same_bytes(scratch.read(backup_of(name)), *c.text)) << c.what << ": " << name;
        }
    }
}

TEST(Window, leaves_room_for_the_descriptors_the_program_inherits)
{
    if (windows_program)
        GTEST_SKIP() << "the open-file limit is set for Linux programs";
    // 40 descriptors left open by whoever started it, under a limit of 64:
    // a window sized by the limit alone runs out of descriptors.
    Scratch scratch;
    std::vector<std::string> names;
    std::set<std::string> expected;
    for (int i = 0; i < 30; ++i) {
        names.push_back("log" + std::to_string(i) + ".LOG");
        scratch.write(names.back(), log_text);
        expected.insert(names.back());
        expected.insert(backup_of(names.back()));
    }
    RunResult result = scratch.run(names, {.open_files_limit = 64, .inherited_descriptors = 40});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // However many windows: each log's summary, true of its file, once,
    // after its report, and the reports in order.
    std::string out = result.out;
    std::string reports;
    for (const std::string& name : names) {
        reports += header(name) + report_lines;
        std::string said = console(header(name) + summary_of(scratch, name));
        std::size_t at = out.find(said, out.find(console(header(name) + report_lines)));
        ASSERT_NE(at, std::string::npos) << name;
        out.erase(at, said.size());
    }
    EXPECT_EQ(out, console(reports));
    for (const std::string& name : names) {
        EXPECT_EQ(scratch.read(name), filtered) << name;
        EXPECT_EQ(scratch.read(backup_of(name)), log_text) << name;
    }
    EXPECT_EQ(names_in(scratch.work()), expected);
}

TEST(Window, a_log_that_finds_no_descriptor_free_is_tried_again_in_a_smaller_window)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    // The work file of a later log cannot be opened for want of descriptors
    // while earlier ones wait: they are placed, and the log is tried again
    // with a window one log smaller, which each sync of the directory
    // counts. With nothing waiting, nothing can be freed, and the log fails.
    const std::vector<std::string> names = {"a.LOG", "b.LOG", "c.LOG", "d.LOG", "e.LOG"};
    struct Case {
        const char* what;
        std::string setting;
        int status;
        std::string failed;  // the log left as it was
        int windows;
    };
    const Case cases[] = {
        // {a, b} placed when c fails, then {c, d} and {e}.
        {"EMFILE for the third log", "3:EMFILE", 0, "", 3},
        {"ENFILE for the third log", "3:ENFILE", 0, "", 3},
        // The first log fails; the other four wait in one window.
        {"EMFILE for the first log", "1:EMFILE", 1, "a.LOG", 1},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        for (const std::string& name : names)
            scratch.write(name, log_text);
        fs::path calls = scratch.root() / "calls";
        RunResult result = scratch.run(
            names, {.environment = shim({"TEKO_SHIM_LOG=" + calls.string(), "TEKO_SHIM_CREATE_FAILS=" + c.setting})});
        EXPECT_EQ(result.status, c.status) << c.what;
        std::set<std::string> expected;
        for (const std::string& name : names) {
            expected.insert(name);
            if (name == c.failed) {
                EXPECT_EQ(scratch.read(name), log_text) << c.what << ": " << name;
                continue;
            }
            EXPECT_EQ(scratch.read(name), filtered) << c.what << ": " << name;
            EXPECT_EQ(scratch.read(backup_of(name)), log_text) << c.what << ": " << name;
            expected.insert(backup_of(name));
        }
        // Each window's summaries once it is placed, true of the files; the
        // log whose open failed is headed again after the summaries said
        // while it was opened.
        auto block = [&](const std::string& name) { return header(name) + report_lines; };
        auto summary = [&](const std::string& name) { return header(name) + summary_of(scratch, name); };
        std::string out = c.failed.empty()
                              ? block("a.LOG") + block("b.LOG") + header("c.LOG") + summary("a.LOG") + summary("b.LOG") +
                                    block("c.LOG") + block("d.LOG") + summary("c.LOG") + summary("d.LOG") +
                                    block("e.LOG") + summary("e.LOG")
                              : header("a.LOG") + block("b.LOG") + block("c.LOG") + block("d.LOG") + block("e.LOG") +
                                    summary("b.LOG") + summary("c.LOG") + summary("d.LOG") + summary("e.LOG");
        EXPECT_EQ(result.out, console(out)) << c.what;
        std::string work = fs::canonical(scratch.work()).string();
        EXPECT_EQ(result.err, c.failed.empty() ? ""
                                               : console(shift_jis(".に作業ファイルを作れません（Too many open files）。\r\n  " +
                                                                   c.failed + "は変更していません。\r\n")))
            << c.what;
        EXPECT_EQ(names_in(scratch.work()), expected) << c.what;
        int syncs = 0;
        for (const std::string& line : calls_in(calls))
            syncs += line == "fsync " + work;
        EXPECT_EQ(syncs, c.windows) << c.what;
    }
}

TEST(Window, an_interrupt_while_runs_wait_removes_every_work_file_and_places_nothing)
{
    if (windows_program)
        GTEST_SKIP() << "signals and the shim are for Linux programs";
    for (int signal : {SIGINT, SIGTERM}) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        scratch.write("b.LOG", log_text);
        const std::string busy = busy_log();
        scratch.write("busy.LOG", busy);
        // Named work files, which the signal must take away one by one.
        Running running(scratch, {"a.LOG", "b.LOG", "busy.LOG"},
                        {.environment = shim({"TEKO_SHIM_NO_TMPFILE=1"})});
        ASSERT_TRUE(running.read_at_least(output_mid_run));
        EXPECT_EQ(hidden_work_files(names_in(scratch.work())).size(), 3u) << signal;
        running.send(signal);
        RunResult result = running.finish();
        EXPECT_EQ(result.signal, signal);
        EXPECT_EQ(scratch.read("a.LOG"), log_text) << signal;
        EXPECT_EQ(scratch.read("b.LOG"), log_text) << signal;
        EXPECT_TRUE(same_bytes(scratch.read("busy.LOG"), busy)) << signal;
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "b.LOG", "busy.LOG"})) << signal;
    }
}

TEST(Window, an_interrupt_over_many_logs_says_what_the_files_show)
{
    if (windows_program)
        GTEST_SKIP() << "signals are for Linux programs";
    // More logs than one window holds before the busy one, more after it.
    // Interrupted in the busy log's line loop: the line on standard error
    // and the summaries on standard output must agree with the files.
    Scratch scratch;
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i)
        names.push_back("log" + std::to_string(i) + ".LOG");
    names.push_back("busy.LOG");
    for (int i = 100; i < 120; ++i)
        names.push_back("log" + std::to_string(i) + ".LOG");
    const std::string busy = busy_log();
    for (const std::string& name : names)
        scratch.write(name, name == "busy.LOG" ? busy : log_text);
    Running running(scratch, names);
    ASSERT_TRUE(running.read_at_least(output_mid_run));
    running.send(SIGINT);
    RunResult result = running.finish();
    EXPECT_EQ(result.signal, SIGINT);

    std::size_t placed = 0;
    std::string unchanged;
    std::size_t busy_at = 100;
    for (std::size_t at = 0; at < names.size(); ++at) {
        const std::string& name = names[at];
        std::string now = scratch.read(name);
        if (name != "busy.LOG" && now == filtered) {
            EXPECT_EQ(scratch.read(backup_of(name)), log_text) << name;
            EXPECT_LT(at, busy_at) << name;
            ++placed;
            continue;
        }
        EXPECT_EQ(now, name == "busy.LOG" ? busy : log_text) << name;
        EXPECT_FALSE(scratch.exists(backup_of(name))) << name;
        if (at <= busy_at)
            unchanged += (unchanged.empty() ? "" : shift_jis("、")) + name;
    }
    // Some logs were placed before the busy one, and some wait with it.
    EXPECT_GT(placed, 0u);
    EXPECT_LT(placed, busy_at);
    EXPECT_TRUE(hidden_work_files(names_in(scratch.work())).empty());
    EXPECT_EQ(result.err, console("SIGINT" + shift_jis(" で中断しました。" + std::to_string(placed) +
                                                       " 個のファイルを置き換えました。") +
                                  unchanged + shift_jis("は変更していません。残りの 20 個のファイルは開いていません。\r\n")));
    // Exactly the logs placed were said to be cleaned, each under its name.
    std::size_t said = 0;
    for (std::size_t at = result.out.find(shift_jis("行が一致し削除しました")); at != std::string::npos;
         at = result.out.find(shift_jis("行が一致し削除しました"), at + 1))
        ++said;
    EXPECT_EQ(said, placed);
    for (std::size_t at = 0; at < busy_at; ++at) {
        std::string summary = header(names[at]) + summary_of(scratch, names[at]);
        EXPECT_EQ(result.out.find(console(summary)) != std::string::npos, at < placed) << names[at];
    }
}

TEST(Window, an_interrupt_with_more_waiting_names_than_its_line_holds_counts_the_rest)
{
    if (windows_program)
        GTEST_SKIP() << "signals are for Linux programs";
    // 40 long names wait with the busy log: the line names the first ones
    // and counts the others, every one of them unchanged.
    Scratch scratch;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back(std::string(200, 'l') + std::to_string(i) + ".LOG");
    names.push_back("busy.LOG");
    const std::string busy = busy_log();
    for (const std::string& name : names)
        scratch.write(name, name == "busy.LOG" ? busy : log_text);
    Running running(scratch, names);
    ASSERT_TRUE(running.read_at_least(output_mid_run));
    running.send(SIGTERM);
    RunResult result = running.finish();
    EXPECT_EQ(result.signal, SIGTERM);
    for (const std::string& name : names)
        EXPECT_EQ(scratch.read(name), name == "busy.LOG" ? busy : log_text) << name;
    const std::string head = "SIGTERM" + shift_jis(" で中断しました。0 個のファイルを置き換えました。");
    const std::string more = shift_jis("ほか ");
    ASSERT_EQ(result.err.substr(0, head.size()), head);
    std::size_t end = result.err.find(more);
    ASSERT_NE(end, std::string::npos) << result.err;
    std::string listed = result.err.substr(head.size(), end - head.size());
    std::size_t count = 0;
    const std::string separator = shift_jis("、");
    for (std::size_t at = 0; at <= listed.size(); ++count) {
        std::size_t next = listed.find(separator, at);
        std::string name = listed.substr(at, next == std::string::npos ? std::string::npos : next - at);
        EXPECT_EQ(name, names[count]);
        at = next == std::string::npos ? listed.size() + 1 : next + separator.size();
    }
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, names.size());
    EXPECT_EQ(result.err.substr(end), console(more + std::to_string(names.size() - count) +
                                              shift_jis(" 個のファイルは変更していません。\r\n")));
    EXPECT_TRUE(hidden_work_files(names_in(scratch.work())).empty());
}

TEST(Window, a_kill_after_any_call_leaves_every_log_of_the_window_whole_under_its_name)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    // Killed right after the first, the second, ... call that makes, names,
    // moves, removes or syncs a file, until a call gets through whole: each
    // log's name holds the log or its cleaned text, and where it holds the
    // cleaned text, or a backup exists, the backup holds the log.
    struct Case {
        const char* what;
        std::vector<std::string> settings;
    };
    const Case cases[] = {
        {"unnamed work files", {}},
        {"named work files", {"TEKO_SHIM_NO_TMPFILE=1"}},
    };
    for (const Case& c : cases) {
        bool finished = false;
        for (int call = 1; call < 200 && !finished; ++call) {
            Scratch scratch;
            for (const std::string& name : abc)
                scratch.write(name, log_text);
            std::vector<std::string> settings = c.settings;
            settings.push_back("TEKO_SHIM_KILL_AFTER=" + std::to_string(call));
            RunResult result = scratch.run(abc, {.environment = shim(settings)});
            finished = result.signal == 0;
            std::string at = std::string(c.what) + ", killed after call " + std::to_string(call);
            std::set<std::string> left = names_in(scratch.work());
            for (const std::string& name : abc) {
                ASSERT_TRUE(scratch.exists(name)) << at << ": " << name;
                std::string placed = scratch.read(name);
                EXPECT_TRUE(placed == log_text || placed == filtered) << at << ": " << name;
                if (placed == filtered || scratch.exists(backup_of(name))) {
                    EXPECT_EQ(scratch.read(backup_of(name)), log_text) << at << ": " << name;
                }
                left.erase(name);
                left.erase(backup_of(name));
            }
            // At most one hidden work file for each log being placed.
            EXPECT_LE(left.size(), abc.size()) << at;
            EXPECT_EQ(left, hidden_work_files(left)) << at;
            if (finished)
                continue;
            // A call after the kill finishes the job from whatever it left.
            RunResult again = scratch.run(abc);
            for (const std::string& name : abc) {
                EXPECT_EQ(scratch.read(name), filtered) << at << ": " << name << again.err;
                EXPECT_EQ(scratch.read(backup_of(name)), log_text) << at << ": " << name;
            }
        }
        EXPECT_TRUE(finished) << c.what;
    }
}

}  // namespace
}  // namespace teko::e2e
