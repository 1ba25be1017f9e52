// Pattern files that cannot work as they stand: one with no entry, UTF-16
// without its byte-order mark or with lines that are no UTF-16, a file of
// bytes holding a NUL, an entry too long, and a pattern file that is also a
// log of the call. Said in a dry run as in a real one.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "harness.h"

namespace teko::e2e {
namespace {

const std::string log_text = "first\r\n>next\r\n\r\nlast\r\n";
const std::string filtered = "first\r\nlast\r\n";
const std::string nothing_deleted = shift_jis("\r\n  削除対象行はありませんでした。\r\n");
const std::string two_deleted = shift_jis("\r\n  2 行が一致し削除しました。\r\n");

std::string utf16(const std::u16string& text, bool big_endian, bool marked)
{
    std::string bytes = !marked ? "" : big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        char high = static_cast<char>(unit >> 8);
        char low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

TEST(PatternFile, that_cannot_work_is_said_in_a_dry_run_as_in_a_real_one)
{
    const std::string mebibyte(std::size_t{1} << 20, 'x');
    struct Case {
        const char* what;
        std::string patterns;
        int status;
        std::string said;  // after the pattern file's name; empty for nothing said
        bool cleaned;
    };
    const std::string no_entry = "には登録が 1 行もありません（空か、; で始まる注釈の行だけです）。どの行も削除しません\n";
    const std::string nul = "には NUL のバイトがあるのでパターンファイルとして読めません。UTF-16 なら BOM "
                            "付きで保存し直して下さい。ファイルは変更していません\n";
    auto undecodable = [](int line) {
        return "の " + std::to_string(line) +
               " 行目は UTF-16 として読めないので使いません（別の文字コードで書き足した行かもしれません）\n";
    };
    auto too_long = [](int line) {
        return "の " + std::to_string(line) + " 行目は長すぎるので使えません（1 行は 1 MiB まで）。ファイルは変更していません\n";
    };
    const Case cases[] = {
        {"empty", "", 0, no_entry, false},
        {"comments only", ";>next\r\n;\r\n", 0, no_entry, false},
        {"empty lines only", "\r\n\n", 0, no_entry, false},
        {"UTF-16 comments only", utf16(u";>next\r\n", false, true), 0, no_entry, false},
        {"UTF-16LE without a mark", utf16(u">next\r\n", false, false), 0,
         "には BOM がありませんが、UTF-16LE として読みました\n", true},
        {"UTF-16BE without a mark, no final line end", utf16(u";c\n>next", true, false), 0,
         "には BOM がありませんが、UTF-16BE として読みました\n", true},
        {"UTF-16 with a UTF-8 line added", utf16(u">next\r\n", false, true) + ">more\n", 0, undecodable(2), true},
        {"UTF-16BE with a UTF-8 line of odd length added", utf16(u";c\n>next\n", true, true) + ">mo\r\n", 0,
         undecodable(3), true},
        {"UTF-16 with half a surrogate pair", utf16(u"\xD800x\n>next\n", false, true), 0, undecodable(1), true},
        {"UTF-16 ending in a lone low surrogate", utf16(u">next\n\xDC00", false, true), 0, undecodable(2), true},
        {"a NUL in a file of bytes", std::string(">next\r\n\0\r\n", 10), 1, nul, false},
        {"a NUL in a comment", std::string(";\0\r\n>next\r\n", 11), 1, nul, false},
        {"UTF-16 without a mark, its first line Japanese", utf16(u"続き\r\n>next\r\n", false, false), 1, nul, false},
        {"an entry of a MiB and a byte", ";c\n" + mebibyte + "x\n>next\n", 1, too_long(2), false},
        {"a UTF-16 entry of a MiB and a byte", utf16(u">next\n" + std::u16string(mebibyte.size() + 1, u'x'), false, true),
         1, too_long(2), false},
        {"an entry of a MiB", mebibyte + "\n>next\n", 0, "", true},
        {"a comment longer than a MiB", ";" + mebibyte + "\n>next\n", 0, "", true},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write_patterns(c.patterns);
        scratch.write("a.LOG", log_text);
        const std::string said = c.said.empty() ? "" : console(program_view(scratch.pattern_path()) + shift_jis(c.said));
        RunResult dry = scratch.run({"-n", "-q", "a.LOG"});
        EXPECT_EQ(dry.status, c.status) << c.what;
        EXPECT_EQ(dry.err, said) << c.what;
        EXPECT_EQ(scratch.read("a.LOG"), log_text) << c.what;
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG"})) << c.what;

        RunResult result = scratch.run({"-q", "a.LOG"});
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.err, said) << c.what;
        if (c.status != 0) {
            EXPECT_EQ(result.out, "") << c.what;
            EXPECT_EQ(scratch.read("a.LOG"), log_text) << c.what;
            EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG"})) << c.what;
        } else if (c.cleaned) {
            EXPECT_EQ(result.out, console(two_deleted)) << c.what;
            EXPECT_EQ(scratch.read("a.LOG"), filtered) << c.what;
            EXPECT_EQ(scratch.read("a.SAV"), log_text) << c.what;
        } else {
            EXPECT_EQ(result.out, console(nothing_deleted)) << c.what;
            EXPECT_EQ(scratch.read("a.LOG"), log_text) << c.what;
            EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG"})) << c.what;
        }
    }
}

TEST(PatternFile, that_is_also_a_log_of_the_call_is_refused_before_anything_is_written)
{
    const std::string refused = "はこの呼び出しのパターンファイルなので、処理するファイルには指定できません。どのファイルも変更していません\n";
    auto given = [](const std::string& name) {
        return "  パターンファイルは -f " + name +
               " で指定されています。名前が - で始まるファイルは -- の後に書くか、./ を付けて指定して下さい\n";
    };
    struct Case {
        const char* what;
        std::vector<std::string> arguments;  // "@" stands for the pattern file beside the program
        std::string named;
        std::string said;
    };
    const Case cases[] = {
        // `teko *.LOG` where one log's name begins with -f.
        {"-fx.LOG among the names", {"-fx.LOG", "a.LOG", "x.LOG"}, "x.LOG", given("x.LOG")},
        {"given with -f and named", {"-f", "p.cfg", "a.LOG", "p.cfg"}, "p.cfg", given("p.cfg")},
        {"a hard link to it named", {"-f", "p.cfg", "a.LOG", "hard.LOG"}, "hard.LOG", given("p.cfg")},
        {"a symbolic link to it named", {"--patterns=p.cfg", "soft.LOG"}, "soft.LOG", given("p.cfg")},
        {"the one beside the program named", {"a.LOG", "@"}, "@", ""},
    };
    for (const Case& c : cases) {
        for (bool dry_run : {false, true}) {
            Scratch scratch;
            scratch.write_patterns(">next\n");
            scratch.write("-fx.LOG", log_text);
            scratch.write("a.LOG", log_text);
            scratch.write("x.LOG", log_text);
            scratch.write("p.cfg", ">next\n");
            fs::create_hard_link(scratch.work() / "p.cfg", scratch.work() / "hard.LOG");
            fs::create_symlink("p.cfg", scratch.work() / "soft.LOG");
            const std::set<std::string> before = names_in(scratch.work());
            const std::string beside = program_view(scratch.pattern_path());
            std::vector<std::string> arguments = c.arguments;
            for (std::string& argument : arguments)
                if (argument == "@")
                    argument = beside;
            if (dry_run)
                arguments.insert(arguments.begin(), "-n");
            RunResult result = scratch.run(arguments);
            const std::string named = c.named == "@" ? beside : c.named;
            EXPECT_EQ(result.status, 1) << c.what << dry_run;
            EXPECT_EQ(result.out, "") << c.what << dry_run;
            EXPECT_EQ(result.err, console(named + shift_jis(refused) + shift_jis(c.said))) << c.what << dry_run;
            EXPECT_EQ(names_in(scratch.work()), before) << c.what << dry_run;
            for (const char* log : {"-fx.LOG", "a.LOG", "x.LOG"})
                EXPECT_EQ(scratch.read(log), log_text) << c.what << dry_run << log;
            EXPECT_EQ(scratch.read("p.cfg"), ">next\n") << c.what << dry_run;
            EXPECT_EQ(read_file(scratch.pattern_path()), ">next\n") << c.what << dry_run;
        }
    }
}

#if !defined(TEKO_SANITIZED)
std::set<std::string> names_but_hidden_ones(const fs::path& directory)
{
    std::set<std::string> names = names_in(directory);
    for (const std::string& name : names)
        EXPECT_NE(name.rfind(".teko-", 0), 0u) << "a work file is left: " << name;
    return names;
}

std::vector<std::string> shim(std::vector<std::string> settings)
{
    settings.push_back(std::string("LD_PRELOAD=") + TEKO_CALL_SHIM);
    return settings;
}

// The smallest address space, to a quarter of a MiB, in which a run of
// `arguments` ends in 0, searched for between 1 and 1024 MiB.
long least_address_space(const Scratch& scratch, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment)
{
    long low = 4;      // in quarters of a MiB: too small for any run
    long high = 4096;  // enough for every run
    while (high - low > 1) {
        long middle = (low + high) / 2;
        RunResult result =
            scratch.run(arguments, {.address_space_limit = middle << 18, .environment = environment});
        (result.status == 0 ? high : low) = middle;
    }
    return high << 18;
}

TEST(PatternFile, a_long_entry_costs_a_run_about_its_length_and_no_memory_is_a_message)
{
    if (windows_program)
        GTEST_SKIP() << "an address-space limit is a POSIX one";
    // An entry of a MiB, the longest taken, with a prompt before it, and a
    // log with both; the named work file, so that one left would show.
    const std::string long_entry(std::size_t{1} << 20, 'x');
    const std::string text = "first\r\n>next\r\n\r\n" + long_entry + "tail\r\nlast\r\n";
    const std::vector<std::string> environment = shim({"TEKO_SHIM_NO_TMPFILE=1"});
    Scratch scratch;
    scratch.write_patterns(">next\n");
    scratch.write("a.LOG", text);
    const long short_least = least_address_space(scratch, {"-n", "a.LOG"}, environment);

    // Each run holds the longest entry's length of a line: the entry and
    // its index are some two MiB, and a run's line another one, where each
    // run took seventeen times the entry.
    scratch.write_patterns(">next\n" + long_entry + "\n");
    const long long_least = least_address_space(scratch, {"-n", "a.LOG"}, environment);
    RecordProperty("extra_kib", std::to_string((long_least - short_least) >> 10));
    EXPECT_LT(long_least - short_least, 6L << 20)
        << "a MiB entry takes " << ((long_least - short_least) >> 10) << " KiB more";

    // Below that, each run ends in a message and status 1, leaving the log as
    // it was and nothing else, never in an abort; above it, the log is cleaned.
    // Not further down than 3 MiB: there the system's own libraries (the
    // loader, the console's converter) no longer find room, whatever TEKO does.
    for (long limit = long_least - (3L << 20); limit <= long_least + (1L << 20); limit += 1L << 18) {
        scratch.write("a.LOG", text);
        fs::remove(scratch.work() / "a.SAV");
        RunResult result = scratch.run({"-q", "a.LOG"}, {.address_space_limit = limit, .environment = environment});
        if (result.status == 0) {
            EXPECT_EQ(scratch.read("a.LOG"), "first\r\nlast\r\n") << limit;
            EXPECT_EQ(scratch.read("a.SAV"), text) << limit;
            EXPECT_EQ(result.out, console(shift_jis("\r\n  3 行が一致し削除しました。\r\n"))) << limit;
            continue;
        }
        EXPECT_EQ(result.status, 1) << limit << " signal " << result.signal << ": " << result.err;
        EXPECT_TRUE(result.err == console(program_view(scratch.pattern_path()) +
                                          shift_jis("は大きすぎてメモリに読み込めません\n")) ||
                    result.err == console(shift_jis(
                                      "メモリが足りないので中止しました。置き換えていないファイルは変更していません\n")))
            << limit << ": " << result.err;
        EXPECT_EQ(scratch.read("a.LOG"), text) << limit;
        EXPECT_EQ(names_but_hidden_ones(scratch.work()), (std::set<std::string>{"a.LOG"})) << limit;
        if (HasFailure())
            break;
    }
}

TEST(PatternFile, an_allocation_failing_mid_call_leaves_every_log_whole_and_nothing_hidden)
{
    if (windows_program)
        GTEST_SKIP() << "the call shim is for the Linux program";
    // Six logs placed in one window; each allocation of a reader's block or
    // more fails in turn, one in each call, to past the last one a call
    // makes. Where the C library's own allocation fails, it does without.
    const std::vector<std::string> logs = {"1.LOG", "2.LOG", "3.LOG", "4.LOG", "5.LOG", "6.LOG"};
    const std::string out_of_memory =
        console(shift_jis("メモリが足りないので中止しました。置き換えていないファイルは変更していません\n"));
    int failed = 0;
    RunResult result;
    for (int failing = 1; failing <= 60; ++failing) {
        Scratch scratch;
        scratch.write_patterns(">next\n");
        for (const std::string& log : logs)
            scratch.write(log, log_text);
        std::vector<std::string> arguments = {"-q"};
        arguments.insert(arguments.end(), logs.begin(), logs.end());
        result = scratch.run(arguments, {.environment = {std::string("LD_PRELOAD=") + TEKO_CALL_SHIM + ":" +
                                                             TEKO_MALLOC_SHIM,
                                                         "TEKO_SHIM_NO_TMPFILE=1",
                                                         "TEKO_SHIM_MALLOC_FAILS=" + std::to_string(failing) +
                                                             ",65536"}});
        std::set<std::string> names = names_but_hidden_ones(scratch.work());
        std::set<std::string> expected = {logs.begin(), logs.end()};
        // A log's summary, under its name, said that lines were deleted.
        auto said_deleted = [&](const std::string& log) {
            std::size_t from = result.out.find(console(log + ":\n"));
            if (from == std::string::npos)
                return false;
            std::size_t to = result.out.find(".LOG:", from + log.size() + 1);
            return result.out.substr(from, to - from).find(shift_jis("行が一致し削除しました")) != std::string::npos;
        };
        for (const std::string& log : logs) {
            std::string backup = fs::path(log).replace_extension(".SAV").string();
            if (names.count(backup) != 0) {
                expected.insert(backup);
                EXPECT_EQ(scratch.read(log), filtered) << failing << log;
                EXPECT_EQ(scratch.read(backup), log_text) << failing << log;
                EXPECT_TRUE(said_deleted(log)) << failing << log;
            } else {
                EXPECT_EQ(scratch.read(log), log_text) << failing << log;
                // A summary out for a log that was not replaced is followed
                // by the word that it was not.
                if (said_deleted(log)) {
                    EXPECT_NE(result.err.find(console(shift_jis("  " + log + "は変更していません。\n"))),
                              std::string::npos)
                        << failing << log << ": " << result.err;
                }
            }
        }
        EXPECT_EQ(names, expected) << failing;
        if (result.status == 0) {
            EXPECT_EQ(names.size(), 2 * logs.size()) << failing;
        } else {
            ++failed;
            EXPECT_EQ(result.status, 1) << failing << " signal " << result.signal;
            EXPECT_TRUE(result.err.ends_with(out_of_memory)) << failing << ": " << result.err;
        }
        if (HasFailure())
            break;
    }
    EXPECT_GT(failed, 0);
    EXPECT_EQ(result.status, 0) << "the last call still met a failing allocation";
}
#endif

}  // namespace
}  // namespace teko::e2e
