// Whole runs of the program seen from the console: the help screen, the
// report and the summary, in Shift_JIS and in UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

#include "harness.h"

namespace teko::e2e {
namespace {

const std::string sample_log = fixture("../../examples/0416.LOG");

TEST(Help, shown_for_no_name_with_status_1_and_when_asked_for_with_status_0)
{
    Scratch scratch;
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    std::vector<Case> cases = {{{}, 1}, {{"-h"}, 0}, {{"--help"}, 0}, {{"-q", "--help", "a.LOG"}, 0}, {{"--he"}, 0}};
    if (windows_program) {
        cases.push_back({{"/?"}, 0});
        cases.push_back({{"-?", "a.LOG"}, 0});
        cases.push_back({{"a.LOG", "/?"}, 0});
    }
    scratch.write("a.LOG", ">next\r\n");
    for (const Case& c : cases) {
        RunResult result = scratch.run(c.arguments);
        EXPECT_EQ(result.status, c.status) << testing::PrintToString(c.arguments);
        EXPECT_EQ(result.out, console(help_screen("help.sjis", scratch.shown_pattern_file())));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(scratch.read("a.LOG"), ">next\r\n") << "never touched";
        EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"a.LOG"});
    }
}

TEST(Help, never_for_a_name_that_cannot_be_opened_which_is_named_with_the_reason)
{
    Scratch scratch;
    fs::create_directory(scratch.work() / "folder");
    ASSERT_EQ(mkfifo((scratch.work() / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string reason;
    };
    // NUL is the null device on Windows and a missing name elsewhere; wine
    // chooses its own errors for what is no file.
    const Case cases[] = {{"NOSUCH.LOG", missing_file_reason},
                          {"0416.log", missing_file_reason},
                          {"folder", folder_reason},
                          {"pipe", windows_program ? "" : "通常のファイルではありません"},
                          {"NUL", windows_program ? "" : "No such file or directory"}};
    for (const Case& c : cases) {
        // Windows finds a name in another case.
        if (windows_program && std::string(c.name) == "0416.log")
            continue;
        scratch.write("0416.LOG", ">next\r\n");
        RunResult result = scratch.run({c.name});
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        std::string said = c.name + shift_jis("はオープンできません（");
        EXPECT_EQ(result.err.substr(0, said.size()), console(said)) << c.name;
        if (!c.reason.empty()) {
            EXPECT_EQ(result.err, console(said + shift_jis(c.reason + "）\n"))) << c.name;
        }
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"0416.LOG", "folder", "pipe"})) << c.name;
    }
}

TEST(Help, in_utf8_for_a_utf8_locale)
{
    if (windows_program)
        GTEST_SKIP() << "TEKO.EXE takes its encoding from the console, not the locale: UTF-8 only for a "
                        "console on code page 65001, Shift_JIS for a pipe (unit test WindowsConsole)";
    Scratch scratch;
    RunResult result = scratch.run({"--help"}, {.locale = "C.UTF-8"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, console(help_screen("help.utf8", scratch.shown_pattern_file())));
}

TEST(Help, names_the_pattern_file_read_or_where_it_would_be)
{
    // The file found, its links resolved, so a packaged link shows the file
    // to edit; the derived name when there is none.
    enum class Place { beside, missing, upper_case, link };
    for (Place place : {Place::beside, Place::missing, Place::upper_case, Place::link}) {
        if (windows_program && place == Place::link)
            continue;  // wine shows a Linux link as the file it names
        Scratch scratch;
        fs::path bin = scratch.root() / "bin";
        fs::path shown = scratch.pattern_path();
        if (place != Place::beside)
            fs::remove(scratch.pattern_path());
        if (place == Place::upper_case) {
            shown = bin / "TEKO.CFG";
            std::ofstream(shown, std::ios::binary) << ">next\r\n";
        }
        if (place == Place::link) {
            fs::create_directory(scratch.root() / "etc");
            shown = scratch.root() / "etc" / "teko.cfg";
            std::ofstream(shown, std::ios::binary) << ">next\r\n";
            fs::create_symlink("../etc/teko.cfg", scratch.pattern_path());
        }
        if (place != Place::missing)
            shown = fs::canonical(shown);
        RunResult result = scratch.run({});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, console(help_screen("help.sjis", program_view(shown)))) << static_cast<int>(place);
    }
}

TEST(Run, sample_log_is_filtered_reported_and_backed_up)
{
    // The locale's name decides the console's encoding, installed or not:
    // only a Shift_JIS codeset gives Shift_JIS; C, POSIX and an absent
    // ja_JP.UTF-8 give UTF-8, as a terminal of today expects.
    struct Case {
        const char* locale;
        bool utf8;
    };
    const Case cases[] = {{"ja_JP.SJIS", false}, {"ja_JP.Shift_JIS", false}, {"ja_JP.cp932", false},
                          {"C.UTF-8", true},     {"ja_JP.UTF-8", true},      {"C", true},
                          {"POSIX", true},       {"", true},                 {"ja_JP.eucJP", true}};
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("0416.LOG", sample_log);
        RunResult result = scratch.run({"0416.LOG"}, {.locale = c.locale});
        EXPECT_EQ(result.status, 0);
        // TEKO.EXE writes Shift_JIS to a pipe whatever the locale.
        bool utf8 = c.utf8 && !windows_program;
        EXPECT_EQ(result.out, console(fixture(std::string("0416.console.") + (utf8 ? "utf8" : "sjis")))) << c.locale;
        EXPECT_EQ(scratch.read("0416.LOG"), fixture("0416.filtered"));
        EXPECT_EQ(scratch.read("0416.SAV"), sample_log);
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"0416.LOG", "0416.SAV"})) << c.locale;
    }
}

TEST(Run, sample_pattern_file_as_installed_filters_the_sample_log)
{
    // The sample is UTF-8 with Japanese comments, so its entries gain their
    // CP932 forms; >next stays what it was.
    Scratch scratch;
    scratch.write_patterns(fixture(windows_program ? "../../packaging/windows/TEKO.cfg" : "../../examples/teko.cfg"));
    scratch.write("0416.LOG", sample_log);
    RunResult result = scratch.run({"0416.LOG"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, console(fixture("0416.console.sjis")));
    EXPECT_EQ(scratch.read("0416.LOG"), fixture("0416.filtered"));
}

TEST(Run, report_lines_show_the_excerpt_in_the_console_encoding)
{
    // A Shift_JIS prompt (not valid UTF-8) in a Shift_JIS log, and a UTF-8
    // one in a UTF-8 log. A Shift_JIS console gets the log's own bytes; a
    // UTF-8 console gets them readable, in the same 70 columns. TEKO.EXE
    // writing to a pipe writes CP932 throughout: the UTF-8 log's excerpt is
    // converted, padded to the 70 bytes it took in the log.
    struct Case {
        const char* locale;
        std::string patterns;
        std::string log;
        std::string excerpt_shown;
    };
    const std::string sjis_prompt = "\x81\x84\x82\xa0\x81\x60";  // ＞あ～
    const std::string utf8_prompt = "＞あ～";
    const Case cases[] = {
        {"ja_JP.SJIS", "\x81\x84\r\n", sjis_prompt, sjis_prompt + std::string(64, ' ')},
        {"C.UTF-8", "\x81\x84\r\n", sjis_prompt, "＞あ～" + std::string(64, ' ')},
        {"ja_JP.UTF-8", "\x81\x84\r\n", sjis_prompt, "＞あ～" + std::string(64, ' ')},
        {"C.UTF-8", "＞\r\n", utf8_prompt, "＞あ～" + std::string(64, ' ')},
        {"ja_JP.SJIS", "＞\r\n", utf8_prompt, utf8_prompt + std::string(61, ' ')},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write_patterns(c.patterns);
        scratch.write("a.LOG", c.log + "\r\nkept\r\n");
        RunResult result = scratch.run({"a.LOG"}, {.locale = c.locale});
        EXPECT_EQ(result.status, 0);
        bool utf8 = std::string(c.locale) != "ja_JP.SJIS" && !windows_program;
        std::string excerpt = utf8                                       ? c.excerpt_shown
                              : windows_program && c.log == utf8_prompt ? sjis_prompt + std::string(64, ' ')
                                                                        : c.log + std::string(70 - c.log.size(), ' ');
        std::string summary = "\r\n  1 行が一致し削除しました。\r\n";
        EXPECT_EQ(result.out, console("    1: " + excerpt + "\r\n" + (utf8 ? summary : shift_jis(summary)))) << c.locale;
        EXPECT_EQ(scratch.read("a.LOG"), "kept\r\n");
    }
}

TEST(Run, nothing_to_delete_leaves_every_file_as_it_was)
{
    Scratch scratch;
    scratch.write("a.LOG", "no prompt here\n");
    scratch.write("a.SAV", "an older backup\n");
    RunResult result = scratch.run({"a.LOG"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, console(shift_jis("\r\n  削除対象行はありませんでした。\r\n")));
    EXPECT_EQ(scratch.read("a.LOG"), "no prompt here\n");
    EXPECT_EQ(scratch.read("a.SAV"), "an older backup\n");
    EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "a.SAV"}));
}

TEST(PatternFile, missing_one_is_named_with_the_reason_and_nothing_is_touched)
{
    for (bool as_directory : {false, true}) {
        Scratch scratch;
        fs::remove(scratch.pattern_path());
        if (as_directory)
            fs::create_directory(scratch.pattern_path());
        scratch.write("a.LOG", ">next\n");
        RunResult result = scratch.run({"a.LOG"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        std::string said = program_view(scratch.pattern_path()) + shift_jis("はオープンできません（");
        EXPECT_EQ(result.err.substr(0, said.size()), console(said));
        EXPECT_EQ(result.err, console(said + shift_jis((as_directory ? folder_reason : missing_file_reason) + "）\r\n")));
        EXPECT_EQ(scratch.read("a.LOG"), ">next\n");
        EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"a.LOG"});
    }
}

TEST(PatternFile, upper_case_name_from_the_help_screen_is_found)
{
    // On Windows the system's own lookup ignores case; elsewhere the program's.
    Scratch scratch;
    fs::remove(scratch.pattern_path());
    std::ofstream(scratch.root() / "bin" / "TEKO.CFG", std::ios::binary) << "kill\r\n";
    scratch.write("a.LOG", "kill me\nkeep\n");
    RunResult result = scratch.run({"a.LOG"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(scratch.read("a.LOG"), "keep\n");
}

TEST(PatternFile, found_beside_the_real_executable_whatever_it_was_called)
{
    if (windows_program)
        GTEST_SKIP() << "wine starts TEKO.EXE itself and shows a symbolic link as the file it names";
    Scratch scratch;
    scratch.write_patterns("kill\r\n");
    fs::create_directory(scratch.root() / "elsewhere");
    fs::create_symlink(scratch.program(), scratch.root() / "elsewhere" / "teko");
    std::ofstream(scratch.root() / "elsewhere" / "teko.cfg", std::ios::binary) << "keep\r\n";
    const RunOptions calls[] = {{.argument_0 = "no/such/place.exe"},
                                {.program = (scratch.root() / "elsewhere" / "teko").string()}};
    for (const RunOptions& options : calls) {
        scratch.write("a.LOG", "kill me\nkeep\n");
        fs::remove(scratch.work() / "a.SAV");
        RunResult result = scratch.run({"a.LOG"}, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(scratch.read("a.LOG"), "keep\n");
    }
}

TEST(PatternFile, saved_as_utf8_serves_shift_jis_and_utf8_logs)
{
    // A prompt registered in a UTF-8 editor, with or without a byte-order
    // mark, and a mark before a comment.
    const std::string sjis_prompt = "\x91\xb1\x82\xab\x82\xf0\x93\xc7\x82\xdd\x82\xdc\x82\xb7\x82\xa9";  // 続きを読みますか
    const std::string utf8_prompt = "続きを読みますか";
    const std::string log_end = "\r\n\r\nkept\r\n";
    struct Case {
        const char* what;
        std::string patterns;
        std::string prompt;
        std::string shown;   // the excerpt on a UTF-8 console
    };
    const Case cases[] = {
        {"no mark, Shift_JIS log", utf8_prompt + "\r\n", sjis_prompt + " (Y/N)", utf8_prompt + " (Y/N)" + std::string(48, ' ')},
        {"no mark, UTF-8 log", utf8_prompt + "\r\n", utf8_prompt + " (Y/N)", utf8_prompt + " (Y/N)" + std::string(48, ' ')},
        {"a mark, Shift_JIS log", "\xEF\xBB\xBF" + utf8_prompt + "\r\n", sjis_prompt, utf8_prompt + std::string(54, ' ')},
        {"a mark, UTF-8 log", "\xEF\xBB\xBF" + utf8_prompt + "\r\n", utf8_prompt, utf8_prompt + std::string(54, ' ')},
        {"a mark before a comment", "\xEF\xBB\xBF; 注釈\r\n" + utf8_prompt + "\r\n", sjis_prompt, utf8_prompt + std::string(54, ' ')},
        {"a mark before an ASCII entry", "\xEF\xBB\xBF>next\r\n", ">next", ">next" + std::string(65, ' ')},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write_patterns(c.patterns);
        scratch.write("a.LOG", c.prompt + log_end);
        RunResult result = scratch.run({"a.LOG"}, {.locale = "C.UTF-8"});
        EXPECT_EQ(result.status, 0) << c.what;
        EXPECT_EQ(scratch.read("a.LOG"), "kept\r\n") << c.what;
        if (windows_program)
            continue;  // TEKO.EXE writes Shift_JIS to a pipe; the report is checked elsewhere
        EXPECT_EQ(result.out, console("    1: " + c.shown + "\r\n    2: " + std::string(70, ' ') +
                                  "\r\n\r\n  2 行が一致し削除しました。\r\n")) << c.what;
    }
}

TEST(Log, a_utf8_byte_order_mark_is_no_part_of_the_first_line_and_stays_in_the_cleaned_file)
{
    // An editor that saves UTF-8 may put a mark before the first line: the
    // prompt after it is still a prompt, the report shows it without the
    // mark, and the cleaned log still begins with the mark.
    const std::string mark = "\xEF\xBB\xBF";
    const std::string prompt = "続きを読みますか";
    const std::string shown = "    1: " + prompt + std::string(54, ' ') + "\r\n";
    const std::string blank_shown = "    2: " + std::string(70, ' ') + "\r\n";
    struct Case {
        const char* what;
        std::string log;
        std::string cleaned;
        std::string report;
    };
    const Case cases[] = {
        {"a prompt on line 1", mark + prompt + "\r\n\r\nkept\r\n", mark + "kept\r\n", shown + blank_shown},
        {"a prompt alone", mark + prompt, mark, shown},
        {"a kept line 1", mark + "kept\r\n" + prompt + "\r\n", mark + "kept\r\n",
         "    2: " + prompt + std::string(54, ' ') + "\r\n"},
    };
    for (const Case& c : cases) {
        std::size_t deleted = std::count(c.report.begin(), c.report.end(), '\n');
        std::string summary = "\r\n  " + std::to_string(deleted) + " 行が一致し削除しました。\r\n";
        Scratch scratch;
        scratch.write_patterns(prompt + "\r\n");
        scratch.write("a.LOG", c.log);
        RunResult result = scratch.run({"a.LOG"}, {.locale = "C.UTF-8"});
        EXPECT_EQ(result.status, 0) << c.what << result.err;
        EXPECT_EQ(scratch.read("a.LOG"), c.cleaned) << c.what;
        EXPECT_EQ(scratch.read("a.SAV"), c.log) << c.what;
        // TEKO.EXE writes Shift_JIS to a pipe; the report is checked elsewhere.
        if (!windows_program) {
            EXPECT_EQ(result.out, console(c.report + summary)) << c.what;
        }
        // The same through standard input: the kept bytes, the mark first.
        scratch.write("in.LOG", c.log);
        RunResult piped = scratch.run({"-"}, {.locale = "C.UTF-8", .input = (scratch.work() / "in.LOG").string()});
        EXPECT_EQ(piped.status, 0) << c.what << piped.err;
        EXPECT_EQ(piped.out, c.cleaned) << c.what;
    }
}

// The Debian package keeps the pattern file under /etc and a link to it
// beside the program, so the file is opened through the link.
TEST(PatternFile, a_link_in_its_place_is_followed)
{
    if (windows_program)
        GTEST_SKIP() << "wine shows a symbolic link as the file it names";
    Scratch scratch;
    fs::create_directory(scratch.root() / "etc");
    std::ofstream(scratch.root() / "etc" / pattern_name, std::ios::binary) << "kill\r\n";
    fs::remove(scratch.pattern_path());
    fs::create_symlink(scratch.root() / "etc" / pattern_name, scratch.pattern_path());
    scratch.write("a.LOG", "kill me\nkeep\n");
    RunResult result = scratch.run({"a.LOG"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(scratch.read("a.LOG"), "keep\n");
}

}  // namespace
}  // namespace teko::e2e
