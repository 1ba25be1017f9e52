// How the backup is named: simple (NAME.SAV, a taken name ends the run),
// numbered (NAME.SAV, then NAME.~N~.SAV one above the highest present) and
// existing, chosen by -b/--backup[=CONTROL] and VERSION_CONTROL; the
// dry run's prediction against the real run, and the usage errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "harness.h"

namespace teko::e2e {
namespace {

const std::string first_text = "first\n>next\n\n>more\nlast\n";
const std::string first_cleaned = "first\n>more\nlast\n";
const std::string second_cleaned = "first\nlast\n";
const std::string report_next = "    2: >next" + std::string(65, ' ') + "\n    3: " + std::string(70, ' ') + "\n";
const std::string report_more_at_2 = "    2: >more" + std::string(65, ' ') + "\n";
const std::string help = windows_program ? "TEKO /?" : "teko --help";
const std::string valid = "使えるのは simple（never）、numbered（t）、existing（nil）です。";

std::string deleted(int count)
{
    return "\n  " + std::to_string(count) + " 行が一致し削除しました。\n";
}

std::string kept_as(const std::string& log, const std::string& backup)
{
    return "  " + log + "の元のテキストは " + backup + " に残します。\n";
}

// What a run whose backup name x.SAV is taken says, and what it advises.
std::string backup_taken(const std::string& log, const std::string& backup)
{
    return "  " + backup + "は既にあります。\n  " + log + "は変更していません。\n  " + backup +
           "には以前の元のテキストが入っています。残しておくために別の名前に変えてから、もう一度実行して下さい。\n"
           "  --backup=numbered を付けて実行すると、元のテキストを番号付きの名前（.~1~.SAV など）で残します。\n";
}

// The output of `ls -v` in `directory`, one name a line.
std::string listed_by_version(const fs::path& directory)
{
    std::string command = "cd '" + directory.string() + "' && ls -v";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string listed;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr)
        listed += buffer;
    return listed;
}

TEST(Backups, a_rerun_after_adding_an_entry_keeps_every_original_under_names_that_sort_in_order)
{
    Scratch scratch;
    scratch.write_patterns(">next\n");
    scratch.write("x.LOG", first_text);
    RunResult first = scratch.run({"x.LOG"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, console(report_next + shift_jis(deleted(2))));

    // The common way through a store: one more entry, and the same log again.
    scratch.write_patterns(">next\n>more\n");
    RunResult refused = scratch.run({"x.LOG"});
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(refused.err, console(shift_jis(backup_taken("x.LOG", "x.SAV"))));
    EXPECT_EQ(scratch.read("x.LOG"), first_cleaned);

    RunResult second = scratch.run({"--backup=numbered", "x.LOG"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, console(report_more_at_2 + shift_jis(deleted(1) + kept_as("x.LOG", "x.~1~.SAV"))));
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(scratch.read("x.LOG"), second_cleaned);
    EXPECT_EQ(scratch.read("x.SAV"), first_text);
    EXPECT_EQ(scratch.read("x.~1~.SAV"), first_cleaned);

    // Numbers go on past 9 and past any bound of a machine word, and sort
    // as numbers: one above the highest present, gaps left as they are.
    scratch.write("x.~9~.SAV", "nine\n");
    scratch.write("x.LOG", "a\n>next\n");
    RunResult tenth = scratch.run({"-q", "--backup=t", "x.LOG"});
    ASSERT_EQ(tenth.status, 0) << tenth.err;
    EXPECT_EQ(tenth.out, console(shift_jis(deleted(1) + kept_as("x.LOG", "x.~10~.SAV"))));
    EXPECT_EQ(scratch.read("x.~10~.SAV"), "a\n>next\n");
    EXPECT_EQ(listed_by_version(scratch.work()), "x.~1~.SAV\nx.~9~.SAV\nx.~10~.SAV\nx.LOG\nx.SAV\n");

    const std::string huge = "18446744073709551615";
    scratch.write("x.~" + huge + "~.SAV", "huge\n");
    scratch.write("x.LOG", "b\n>next\n");
    RunResult beyond = scratch.run({"-q", "--backup=numbered", "x.LOG"});
    ASSERT_EQ(beyond.status, 0) << beyond.err;
    EXPECT_EQ(scratch.read("x.~18446744073709551616~.SAV"), "b\n>next\n");
    EXPECT_EQ(scratch.read("x.~" + huge + "~.SAV"), "huge\n");
}

// What is present before the run, and the backup the run makes ("" for
// none: the simple name is taken).
struct Present {
    std::vector<std::string> backups;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string made;
};

void check_backup_made(const Present& c)
{
    Scratch scratch;
    scratch.write_patterns(">next\n");
    for (const std::string& backup : c.backups)
        scratch.write(backup, "old " + backup + "\n");
    scratch.write("x.LOG", "a\n>next\n");
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("x.LOG");
    std::string shown = testing::PrintToString(c.backups) + testing::PrintToString(c.arguments) +
                        testing::PrintToString(c.environment);
    RunResult result = scratch.run(arguments, {.environment = c.environment});
    for (const std::string& backup : c.backups)
        EXPECT_EQ(scratch.read(backup), "old " + backup + "\n") << shown;
    if (c.made.empty()) {
        EXPECT_EQ(result.status, 255) << shown;
        EXPECT_EQ(result.err, console(shift_jis(backup_taken("x.LOG", "x.SAV")))) << shown;
        EXPECT_EQ(scratch.read("x.LOG"), "a\n>next\n") << shown;
        EXPECT_EQ(names_in(scratch.work()).size(), c.backups.size() + 1) << shown;
        return;
    }
    EXPECT_EQ(result.status, 0) << shown << result.err;
    EXPECT_EQ(result.err, "") << shown;
    EXPECT_EQ(scratch.read("x.LOG"), "a\n") << shown;
    EXPECT_EQ(scratch.read(c.made), "a\n>next\n") << shown;
    EXPECT_EQ(names_in(scratch.work()).size(), c.backups.size() + 2) << shown;
    bool simple = c.arguments.empty() || c.arguments.front() == "--backup=simple";
    std::string summary = "    2: >next" + std::string(65, ' ') + "\n" + deleted(1);
    if (!simple)
        summary += kept_as("x.LOG", c.made);
    EXPECT_EQ(result.out, console(shift_jis(summary))) << shown;
}

TEST(Backups, existing_is_numbered_only_where_numbered_backups_of_the_log_exist)
{
    const Present cases[] = {
        {{}, {"-b"}, {}, "x.SAV"},
        {{"x.SAV"}, {"-b"}, {}, ""},
        {{"x.SAV"}, {"--backup=existing"}, {}, ""},
        {{"x.SAV", "x.~3~.SAV"}, {"-b"}, {}, "x.~4~.SAV"},
        {{"x.SAV", "x.~3~.SAV"}, {"--backup=nil"}, {}, "x.~4~.SAV"},
        {{"x.SAV", "x.~3~.SAV"}, {"--backup=ex"}, {}, "x.~4~.SAV"},
        // The first backup of a series is still x.SAV where that is free.
        {{"x.~3~.SAV"}, {"-b"}, {}, "x.SAV"},
        // Another log's numbered backups, and names that only look numbered,
        // are none of this log's.
        {{"x.SAV", "y.~2~.SAV", "x.~02~.SAV", "x.~~.SAV", "x.~2~.LOG"}, {"-b"}, {}, ""},
        {{"x.SAV", "x.~02~.SAV"}, {"--backup=numbered"}, {}, "x.~1~.SAV"},
    };
    for (const Present& c : cases)
        check_backup_made(c);
}

TEST(Backups, version_control_is_read_for_b_alone_and_the_option_wins_over_it)
{
    const Present cases[] = {
        {{"x.SAV"}, {"-b"}, {"VERSION_CONTROL=numbered"}, "x.~1~.SAV"},
        {{"x.SAV"}, {"--backup"}, {"VERSION_CONTROL=t"}, "x.~1~.SAV"},
        {{"x.SAV", "x.~1~.SAV"}, {"-b"}, {"VERSION_CONTROL=existing"}, "x.~2~.SAV"},
        {{"x.SAV"}, {"-b"}, {"VERSION_CONTROL=never"}, ""},
        // An empty VERSION_CONTROL is none: -b is existing.
        {{"x.SAV"}, {"-b"}, {"VERSION_CONTROL="}, ""},
        {{"x.SAV", "x.~1~.SAV"}, {"-b"}, {"VERSION_CONTROL="}, "x.~2~.SAV"},
        // The option before it; without -b backups are simple, as without it
        // GNU tools make none.
        {{"x.SAV"}, {"--backup=simple"}, {"VERSION_CONTROL=numbered"}, ""},
        {{"x.SAV"}, {"--backup=numbered"}, {"VERSION_CONTROL=simple"}, "x.~1~.SAV"},
        {{"x.SAV"}, {}, {"VERSION_CONTROL=numbered"}, ""},
        {{"x.SAV"}, {"--backup=numbered", "--backup=simple"}, {}, ""},
        // An invalid VERSION_CONTROL is no matter where the option names one.
        {{"x.SAV"}, {"--backup=numbered"}, {"VERSION_CONTROL=bogus"}, "x.~1~.SAV"},
    };
    for (const Present& c : cases)
        check_backup_made(c);
}

TEST(Backups, a_dry_run_names_the_numbered_backup_the_real_run_makes_also_for_two_logs_of_one_series)
{
    for (bool quiet : {false, true}) {
        Scratch scratch;
        scratch.write_patterns(">next\n");
        scratch.write("x.SAV", "old\n");
        scratch.write("x.~1~.SAV", "older\n");
        scratch.write("x.LOG", "log\n>next\n");
        scratch.write("x.TXT", "text\n>next\n");
        // The second by another path to the same directory.
        std::vector<std::string> arguments = {"--backup=numbered", "x.LOG", "./x.TXT"};
        if (quiet)
            arguments.insert(arguments.begin(), "-q");
        std::vector<std::string> dry = arguments;
        dry.insert(dry.begin(), "-n");
        std::string report = quiet ? "" : "    2: >next" + std::string(65, ' ') + "\n";
        RunResult predicted = scratch.run(dry);
        EXPECT_EQ(predicted.status, 0) << predicted.err;
        EXPECT_EQ(predicted.err, "");
        auto would = [&](const std::string& log, const std::string& backup) {
            return log + ":\n" + report + shift_jis("\n  1 行が一致しました。実行すると削除されます。\n  " + log + "は " +
                                                    backup + " になり、削除後のテキストが " + log + " になります。\n");
        };
        EXPECT_EQ(predicted.out, console(would("x.LOG", "x.~2~.SAV") + would("./x.TXT", "./x.~3~.SAV")));
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"x.LOG", "x.SAV", "x.TXT", "x.~1~.SAV"}));

        // Both wait in one window and are placed together: the second
        // counts the name the first takes.
        RunResult real = scratch.run(arguments);
        ASSERT_EQ(real.status, 0) << real.err;
        EXPECT_EQ(real.err, "");
        // The reports, then the summaries once the window is placed; on
        // Windows, which places each log at its run's end, each in turn.
        auto made = [&](const std::string& log, const std::string& backup) {
            return log + ":\n" + (windows_program ? report : "") + shift_jis(deleted(1) + kept_as(log, backup));
        };
        std::string reports = quiet || windows_program ? "" : "x.LOG:\n" + report + "./x.TXT:\n" + report;
        EXPECT_EQ(real.out, console(reports + made("x.LOG", "x.~2~.SAV") + made("./x.TXT", "./x.~3~.SAV")));
        EXPECT_EQ(scratch.read("x.~2~.SAV"), "log\n>next\n");
        EXPECT_EQ(scratch.read("x.~3~.SAV"), "text\n>next\n");
        EXPECT_EQ(scratch.read("x.LOG"), "log\n");
        EXPECT_EQ(scratch.read("x.TXT"), "text\n");
        EXPECT_EQ(scratch.read("x.SAV"), "old\n");
        EXPECT_EQ(scratch.read("x.~1~.SAV"), "older\n");
    }
}

TEST(Backups, with_no_backup_yet_the_two_logs_of_one_series_take_the_first_name_and_then_number_1)
{
    Scratch scratch;
    scratch.write_patterns(">next\n");
    scratch.write("x.LOG", "log\n>next\n");
    scratch.write("x.TXT", "text\n>next\n");
    RunResult predicted = scratch.run({"-n", "-q", "-b", "x.LOG", "x.TXT"});
    // existing: no numbered backup yet, so the second log's name is taken,
    // as the real run would find it.
    EXPECT_EQ(predicted.status, 255);
    EXPECT_NE(predicted.err.find(shift_jis("x.SAVは、この呼び出しで先に処理するファイルのバックアップになります。")),
              std::string::npos)
        << predicted.err;
    RunResult real = scratch.run({"-q", "--backup=numbered", "x.LOG", "x.TXT"});
    ASSERT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(real.out, console("x.LOG:\n" + shift_jis(deleted(1) + kept_as("x.LOG", "x.SAV")) + "x.TXT:\n" +
                                shift_jis(deleted(1) + kept_as("x.TXT", "x.~1~.SAV"))));
    EXPECT_EQ(scratch.read("x.SAV"), "log\n>next\n");
    EXPECT_EQ(scratch.read("x.~1~.SAV"), "text\n>next\n");
}

TEST(Backups, a_check_counts_a_taken_first_name_as_a_failure_only_where_no_number_follows)
{
    Scratch scratch;
    scratch.write_patterns(">next\n");
    scratch.write("x.SAV", "old\n");
    scratch.write("x.LOG", "a\n>next\n");
    RunResult simple = scratch.run({"-c", "x.LOG"});
    EXPECT_EQ(simple.status, 1);
    EXPECT_EQ(simple.out, "");
    RunResult numbered = scratch.run({"-c", "--backup=numbered", "x.LOG"});
    EXPECT_EQ(numbered.status, 2) << numbered.err;
    EXPECT_EQ(numbered.out, console("x.LOG\n"));
    EXPECT_EQ(numbered.err, "");
    EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"x.LOG", "x.SAV"}));
}

TEST(Backups, two_paths_to_one_directory_count_each_others_numbers)
{
    Scratch scratch;
    scratch.write_patterns(">next\n");
    fs::create_directory(scratch.work() / "logs");
    scratch.write("logs/x.SAV", "old\n");
    scratch.write("logs/x.LOG", "log\n>next\n");
    scratch.write("logs/x.TXT", "text\n>next\n");
    RunResult result = scratch.run({"-q", "--backup=numbered", "logs/x.LOG", "./logs/x.TXT"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, console("logs/x.LOG:\n" + shift_jis(deleted(1) + kept_as("logs/x.LOG", "logs/x.~1~.SAV")) +
                                  "./logs/x.TXT:\n" +
                                  shift_jis(deleted(1) + kept_as("./logs/x.TXT", "./logs/x.~2~.SAV"))));
    EXPECT_EQ(scratch.read("logs/x.~1~.SAV"), "log\n>next\n");
    EXPECT_EQ(scratch.read("logs/x.~2~.SAV"), "text\n>next\n");
}

TEST(Backups, a_name_a_racing_run_takes_moves_the_backup_to_the_next_number)
{
    if (windows_program)
        GTEST_SKIP() << "the shim is preloaded into Linux programs";
    Scratch scratch;
    scratch.write_patterns(">next\n");
    scratch.write("x.SAV", "old\n");
    scratch.write("x.LOG", "a\n>next\n");
    std::vector<std::string> environment = {"TEKO_SHIM_BEFORE_BACKUP_LINK=echo racer > \"$TEKO_SHIM_TO\"",
                                            std::string("LD_PRELOAD=") + TEKO_CALL_SHIM,
                                            "ASAN_OPTIONS=verify_asan_link_order=0"};
    RunResult result = scratch.run({"-q", "--backup=numbered", "x.LOG"}, {.environment = environment});
    ASSERT_EQ(result.status, 0) << result.err;
    // The summary follows the placing: it names the backup made.
    EXPECT_EQ(result.out, console(shift_jis(deleted(1) + kept_as("x.LOG", "x.~2~.SAV"))));
    EXPECT_EQ(result.err,
              console(shift_jis("  x.~1~.SAVは実行中に別のファイルが使ったので、元のテキストは x.~2~.SAV に残しました。\n")));
    EXPECT_EQ(scratch.read("x.~1~.SAV"), "racer\n");
    EXPECT_EQ(scratch.read("x.~2~.SAV"), "a\n>next\n");
    EXPECT_EQ(scratch.read("x.SAV"), "old\n");
    EXPECT_EQ(scratch.read("x.LOG"), "a\n");

    // A first name taken so, where numbered backups exist (x.~3~.SAV, from
    // before the others were removed): one above the highest, so that the
    // series keeps its order.
    scratch.write("z.LOG", "a\n>next\n");
    scratch.write("z.~3~.SAV", "three\n");
    RunResult existing = scratch.run({"-q", "-b", "z.LOG"}, {.environment = environment});
    ASSERT_EQ(existing.status, 0) << existing.err;
    EXPECT_EQ(existing.out, console(shift_jis(deleted(1) + kept_as("z.LOG", "z.~4~.SAV"))));
    EXPECT_EQ(existing.err,
              console(shift_jis("  z.SAVは実行中に別のファイルが使ったので、元のテキストは z.~4~.SAV に残しました。\n")));
    EXPECT_EQ(scratch.read("z.SAV"), "racer\n");
    EXPECT_EQ(scratch.read("z.~4~.SAV"), "a\n>next\n");

    // A simple name taken so is the end of the run, as ever.
    scratch.write("y.LOG", "a\n>next\n");
    RunResult simple = scratch.run({"-q", "y.LOG"}, {.environment = environment});
    EXPECT_EQ(simple.status, 255);
    EXPECT_EQ(scratch.read("y.SAV"), "racer\n");
    EXPECT_EQ(scratch.read("y.LOG"), "a\n>next\n");
}

TEST(Backups, a_control_that_names_no_way_of_backing_up_is_a_usage_error_listing_the_valid_ones)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string err;
    };
    const Case cases[] = {
        {{"--backup=bogus"}, {}, "--backup の値 bogus は使えません。" + valid + "使い方は " + help + " で見られます。\n"},
        // An abbreviation of two controls: none, never, nil, numbered.
        {{"--backup=n"}, {}, "--backup の値 n は使えません。" + valid + "使い方は " + help + " で見られます。\n"},
        {{"--backup=none"}, {}, "TEKO は元のテキストを必ずバックアップに残すので、--backup=none は使えません。" + valid + "\n"},
        {{"--backup=of"}, {}, "TEKO は元のテキストを必ずバックアップに残すので、--backup=of は使えません。" + valid + "\n"},
        {{"-b"},
         {"VERSION_CONTROL=bogus"},
         "環境変数 VERSION_CONTROL の値 bogus は使えません。" + valid + "使い方は " + help + " で見られます。\n"},
        {{"-b"},
         {"VERSION_CONTROL=off"},
         "TEKO は元のテキストを必ずバックアップに残すので、環境変数 VERSION_CONTROL の値 off は使えません。" + valid + "\n"},
        {{"-bq"}, {"VERSION_CONTROL=none"},
         "TEKO は元のテキストを必ずバックアップに残すので、環境変数 VERSION_CONTROL の値 none は使えません。" + valid + "\n"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write_patterns(">next\n");
        scratch.write("x.LOG", "a\n>next\n");
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("x.LOG");
        RunResult result = scratch.run(arguments, {.environment = c.environment});
        std::string shown = testing::PrintToString(c.arguments) + testing::PrintToString(c.environment);
        EXPECT_EQ(result.status, 1) << shown;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_EQ(result.err, console(shift_jis(c.err))) << shown;
        EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"x.LOG"}) << shown;
        EXPECT_EQ(scratch.read("x.LOG"), "a\n>next\n") << shown;
    }
}

}  // namespace
}  // namespace teko::e2e
