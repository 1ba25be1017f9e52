// The command line: options and their statuses, usage errors that touch
// nothing, "--", the pattern file chosen by -f or the user's own, and
// failures on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

namespace teko::e2e {
namespace {

// Runs the program on small logs in scratch directories and compares its status, both output
// streams and the files left behind with exact expected bytes. A table of cases drives many of the
// tests: a case supplies the arguments, and the loop sets up the files, runs and compares.
// Expected texts are built from shared pieces, so a change of wording in the program shows up in
// several tests together. The 2 in this summary counts the prompt line >next and the blank line
// after it, which are deleted together.
const std::string summary = shift_jis("\r\n  2 行が一致し削除しました。\r\n");

TEST(Options, version_is_one_line_with_status_0)
{
    Scratch scratch;
    for (const char* option : {"-V", "--version"}) {
        RunResult result = scratch.run({option});
        EXPECT_EQ(result.status, 0) << option;
        EXPECT_EQ(result.out, console("TEKO version 2.00\n")) << option;
        EXPECT_EQ(result.err, "") << option;
    }
}

// The switch stands first, between the names and last. In the last form both names come before it,
// so the options have to be read before the first report is printed. The name headings and the
// summaries stay.
TEST(Options, quiet_leaves_out_the_report_lines_only)
{
    Scratch scratch;
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"-q", "a.LOG", "b.LOG"}, {"a.LOG", "--quiet", "b.LOG"}, {"a.LOG", "b.LOG", "-q"}}) {
        scratch.write("a.LOG", log_text);
        scratch.write("b.LOG", log_text);
        // The three rounds share one scratch directory. A backup left by the round before would
        // occupy the name a.SAV and the log would then not be replaced. In the first round there
        // is nothing to remove, which fs::remove reports by returning false, not by an error.
        fs::remove(scratch.work() / "a.SAV");
        fs::remove(scratch.work() / "b.SAV");
        RunResult result = scratch.run(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, console("a.LOG:\n" + summary + "b.LOG:\n" + summary)) << testing::PrintToString(arguments);
        EXPECT_EQ(scratch.read("a.LOG"), filtered);
        EXPECT_EQ(scratch.read("b.LOG"), filtered);
    }
}

TEST(Options, a_usage_error_is_said_on_standard_error_and_nothing_is_done)
{
    // Expected after an unknown option, where the user may have meant a file name. The errors
    // about a known option, such as a missing value, come without it.
    const std::string hint =
        windows_program ? shift_jis("名前が - か / で始まるファイルは -- の後に書くか、.\\-x.LOG や \\x.LOG（ドライブの\n"
                                    "ルートのファイル）のように指定して下さい。\n")
                        : shift_jis("名前が - で始まるファイルは -- の後に書くか、./-x.LOG のように指定して下さい。\n");
    const std::string help = windows_program ? "TEKO /?" : "teko --help";
    struct Case {
        std::vector<std::string> arguments;
        std::string said;
    };
    // What is named is the option at fault, not the whole argument: -nqz is refused for -z, though
    // n and q are valid, and --bogus=1 is named without its value. Where a good name comes first,
    // as in a.LOG -x b.LOG, the error still has to be found before a.LOG is touched.
    const Case cases[] = {
        {{"-x"}, "-x" + shift_jis(" というオプションはありません。使い方は " + help + " で見られます。\n") + hint},
        {{"a.LOG", "-x", "b.LOG"}, "-x" + shift_jis(" というオプションはありません。使い方は " + help + " で見られます。\n") + hint},
        {{"-nqz", "a.LOG"}, "-z" + shift_jis(" というオプションはありません。使い方は " + help + " で見られます。\n") + hint},
        {{"a.LOG", "--bogus=1"}, "--bogus" + shift_jis(" というオプションはありません。使い方は " + help + " で見られます。\n") + hint},
        {{"--help=yes", "a.LOG"}, shift_jis("オプション --help は値を取りません。使い方は " + help + " で見られます。\n")},
        {{"a.LOG", "-f"}, shift_jis("オプション -f の後にはファイル名が要ります。使い方は " + help + " で見られます。\n")},
        {{"a.LOG", "--patterns"}, shift_jis("オプション --patterns の後にはファイル名が要ります。使い方は " + help + " で見られます。\n")},
        {{"a.LOG", "-"}, shift_jis("- （標準入力）は他のファイル名と一緒には指定できません。使い方は " + help + " で見られます。\n")},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        scratch.write("b.LOG", log_text);
        RunResult result = scratch.run(c.arguments);
        EXPECT_EQ(result.status, 1) << testing::PrintToString(c.arguments);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, console(c.said)) << testing::PrintToString(c.arguments);
        EXPECT_EQ(scratch.read("a.LOG"), log_text);
        EXPECT_EQ(scratch.read("b.LOG"), log_text);
        // The exact set of names also rules out a backup or a working file left by a run that
        // began and then stopped.
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "b.LOG"}));
    }
}

// Every file of the work directory with its bytes, to show a tree unchanged.
std::map<std::string, std::string> tree_of(const Scratch& scratch);

// Gives no expected text of its own: the dash form is run as the reference and the slash form has
// to match it in status, output, errors and files. What the dash forms themselves should do is
// left to the other tests.
TEST(Options, windows_switches_do_what_their_dash_forms_do)
{
    if (!windows_program)
        GTEST_SKIP() << "slash switches are the Windows program's";
    // The pattern file lives in a scratch tree of its own, so emptying the work directory between
    // runs leaves it in place and its path stays the same for both forms.
    Scratch outside;
    fs::path other = outside.root() / "other.cfg";
    std::ofstream(other, std::ios::binary) << "first\r\n";
    const std::string patterns = program_view(other);
    struct Case {
        std::vector<std::string> slash;
        std::vector<std::string> dash;
    };
    // Letter case does not matter after a slash: /n and /N are both -n, and /v is -V. A name
    // beside /v or /h changes nothing, so the dash form is given without it. The value of /f may
    // be the next argument or follow a colon, as in /F:name.
    const Case cases[] = {
        {{"/n", "a.LOG"}, {"-n", "a.LOG"}},
        {{"a.LOG", "/N"}, {"a.LOG", "-n"}},
        {{"/c", "a.LOG", "b.LOG"}, {"-c", "a.LOG", "b.LOG"}},
        {{"/q", "a.LOG", "b.LOG"}, {"-q", "a.LOG", "b.LOG"}},
        {{"/V"}, {"-V"}},
        {{"/v", "a.LOG"}, {"-V"}},
        {{"/h", "a.LOG"}, {"-h"}},
        {{"/?"}, {"-h"}},
        // Not the wildcard for every one-character file in the drive's root.
        {{"-q", "\\?"}, {"-h"}},
        {{"/f", patterns, "a.LOG"}, {"-f", patterns, "a.LOG"}},
        {{"/F:" + patterns, "a.LOG"}, {"-f", patterns, "a.LOG"}},
    };
    // Both forms in one scratch tree, which the help screen names.
    Scratch scratch;
    for (const Case& c : cases) {
        std::string shown = testing::PrintToString(c.slash);
        RunResult results[2];
        std::map<std::string, std::string> trees[2];
        for (int form = 0; form < 2; ++form) {
            // Both forms must start from the same tree. Without this, the a.SAV of the slash run
            // would keep the dash run from replacing a.LOG, and the two would differ for that
            // reason alone. names_in has gathered the names into a set before the first removal,
            // so deleting does not disturb the loop.
            for (const std::string& name : names_in(scratch.work()))
                fs::remove(scratch.work() / name);
            scratch.write("a.LOG", log_text);
            scratch.write("b.LOG", log_text);
            results[form] = scratch.run(form == 0 ? c.slash : c.dash);
            trees[form] = tree_of(scratch);
        }
        EXPECT_EQ(results[0].status, results[1].status) << shown;
        // The help screen is long: compared whole, said by its sizes.
        EXPECT_TRUE(results[0].out == results[1].out) << shown << ": " << results[0].out.size() << " bytes against "
                                                      << results[1].out.size();
        EXPECT_EQ(results[0].err, results[1].err) << shown;
        EXPECT_EQ(trees[0], trees[1]) << shown;
        // Two runs that both failed as usage errors would agree with each other too. Such a run
        // prints nothing on standard output, so this line tells that agreement from a real one.
        EXPECT_FALSE(results[0].out.empty()) << shown;
    }
}

TEST(Options, other_windows_switches_are_usage_errors_and_nothing_is_done)
{
    if (!windows_program)
        GTEST_SKIP() << "slash switches are the Windows program's";
    const std::string hint = shift_jis(" というオプションはありません。使い方は TEKO /? で見られます。\n"
                                       "名前が - か / で始まるファイルは -- の後に書くか、.\\-x.LOG や \\x.LOG（ドライブの\n"
                                       "ルートのファイル）のように指定して下さい。\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string said;
    };
    // Slash switches are narrower than dash options: they do not combine (/nq), take no value
    // without a colon or a space (/fx.cfg) and have no long names (/dry-run). /n* is refused as a
    // switch, not expanded as a wildcard. The message names the whole argument here, unlike the -z
    // picked out of -nqz.
    const Case cases[] = {
        {{"/x", "a.LOG"}, "/x" + hint},
        {{"a.LOG", "/nq"}, "/nq" + hint},
        {{"/fx.cfg", "a.LOG"}, "/fx.cfg" + hint},
        {{"/dry-run", "a.LOG"}, "/dry-run" + hint},
        {{"a.LOG", "/n*"}, "/n*" + hint},
        {{"a.LOG", "/f"}, shift_jis("オプション /f の後にはファイル名が要ります。使い方は TEKO /? で見られます。\n")},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        RunResult result = scratch.run(c.arguments);
        EXPECT_EQ(result.status, 1) << testing::PrintToString(c.arguments);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, console(c.said)) << testing::PrintToString(c.arguments);
        EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"a.LOG"});
        EXPECT_EQ(scratch.read("a.LOG"), log_text);
    }
    // After "--" a slash begins a name: /n is the file \n of the drive's root.
    Scratch scratch;
    RunResult result = scratch.run({"--", "/n"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, console("/n" + shift_jis("はオープンできません（" + missing_file_reason + "）\n")));
}

TEST(Options, after_a_double_dash_every_argument_is_a_name)
{
    Scratch scratch;
    // The middle case passes "--" twice: the first ends the options, the second is the name of a
    // file.
    for (const char* name : {"-n", "--", "-odd.LOG"}) {
        scratch.write(name, log_text);
        RunResult result = scratch.run({"--", name});
        EXPECT_EQ(result.status, 0) << name;
        EXPECT_EQ(result.err, "") << name;
        EXPECT_EQ(result.out, console(report_lines + summary)) << name;
        EXPECT_EQ(scratch.read(name), filtered) << name;
        // Removes the backup under either way of forming its name. For -odd.LOG the two lines try
        // -odd.LOG.SAV and -odd.SAV; for -n, which has no extension, both come to -n.SAV. The one
        // that does not exist is passed over without an error.
        fs::remove(scratch.work() / (std::string(name) + ".SAV"));
        fs::remove(scratch.work() / fs::path(name).replace_extension(".SAV"));
    }
}

TEST(Options, a_failure_goes_to_standard_error_when_standard_output_is_a_file)
{
    // The report is redirected; the failure is still seen, in its place.
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    fs::path report = scratch.root() / "report.txt";
    RunResult result = scratch.run({"a.LOG", "0416.log"}, {.output = report.string()});
    EXPECT_EQ(result.status, 1);
    // a.LOG's summary waits for its placing, after the last name.
    ASSERT_EQ(scratch.read("a.LOG"), filtered);
    // The Windows program ends a.LOG with its summary before it turns to the next name. The other
    // one prints the summary after 0416.log has had its heading, so the heading a.LOG: is repeated
    // to show which file the summary belongs to.
    EXPECT_EQ(read_file(report), console(windows_program ? "a.LOG:\n" + report_lines + summary + "0416.log:\n"
                                                         : "a.LOG:\n" + report_lines + "0416.log:\n" + "a.LOG:\n" + summary));
    EXPECT_EQ(result.err, console("0416.log" + shift_jis("はオープンできません（" + missing_file_reason + "）\n")));
}

TEST(Options, console_lines_end_as_the_system_ends_them)
{
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    // One log that is cleaned and one that is missing, so that both streams have text to count in.
    RunResult result = scratch.run({"a.LOG", "missing.LOG"});
    EXPECT_EQ(result.status, 1);
    for (const std::string& text : {result.out, result.err}) {
        // On an empty text both counts would be 0 and the comparison below would hold without
        // showing anything.
        ASSERT_FALSE(text.empty());
        std::size_t carriage_returns = std::count(text.begin(), text.end(), '\r');
        std::size_t line_feeds = std::count(text.begin(), text.end(), '\n');
        EXPECT_EQ(carriage_returns, windows_program ? line_feeds : 0u) << text;
    }
}

TEST(PatternFile, given_with_f_is_used_for_the_whole_call)
{
    Scratch scratch;
    fs::path other = scratch.root() / "other.cfg";
    std::ofstream(other, std::ios::binary) << "first\r\n";
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"-f", program_view(other), "a.LOG"},
                                               {"a.LOG", "--patterns=" + program_view(other)},
                                               {"-f" + program_view(other), "a.LOG"}}) {
        scratch.write("a.LOG", log_text);
        fs::remove(scratch.work() / "a.SAV");
        RunResult result = scratch.run(arguments);
        EXPECT_EQ(result.status, 0);
        // Just "first" is gone, while >next and its blank line stay: the file given with -f
        // replaces the usual patterns and does not add to them.
        EXPECT_EQ(scratch.read("a.LOG"), ">next\r\n\r\nlast\r\n") << testing::PrintToString(arguments);
    }
    // A pattern file that was asked for and is missing ends the call with an error; the usual
    // patterns do not step in for it.
    RunResult result = scratch.run({"-f", "nosuch.cfg", "a.LOG"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, console("nosuch.cfg" + shift_jis("はオープンできません（" + missing_file_reason + "）\n")));
    // The help screen names the file a call with -f would read.
    result = scratch.run({"-f", program_view(other), "--help"});
    // The help screen shows the resolved path, so the expected one goes through fs::canonical as
    // well. The two would otherwise differ where the scratch directory is reached through a
    // symbolic link.
    EXPECT_EQ(result.out, console(help_screen("help.sjis", program_view(fs::canonical(other)))));
}

TEST(PatternFile, the_users_own_comes_before_the_one_beside_the_program)
{
    if (windows_program)
        GTEST_SKIP() << "wine sets APPDATA from its own prefix";
    Scratch scratch;
    fs::path config = scratch.root() / "config";
    fs::create_directories(config / "teko");
    fs::path own = config / "teko" / "teko.cfg";
    std::ofstream(own, std::ios::binary) << "first\r\n";
    // Set outright and not left to the umask: under a umask of 002 the new file would be 0664,
    // writable by the group, and the program refuses such a file.
    chmod(own.c_str(), 0644);
    const std::string variable = "XDG_CONFIG_HOME=" + config.string();
    scratch.write("a.LOG", log_text);
    RunResult result = scratch.run({"a.LOG"}, {.environment = {variable}});
    EXPECT_EQ(result.status, 0) << result.err;
    // The line >next stays, so the user's file is used in place of the one beside the program, not
    // together with it.
    EXPECT_EQ(scratch.read("a.LOG"), ">next\r\n\r\nlast\r\n");
    result = scratch.run({"--help"}, {.environment = {variable}});
    EXPECT_EQ(result.out, console(help_screen("help.sjis", fs::canonical(own).string())));
    // ~/.config when XDG_CONFIG_HOME is unset; a relative one is ignored.
    fs::create_directories(scratch.root() / "home" / ".config");
    // Moved, not copied: nothing is left under the old directory, so a path shown from here on can
    // only have been found through HOME. The parent .config has to exist first, since a rename
    // does not create directories.
    fs::rename(config / "teko", scratch.root() / "home" / ".config" / "teko");
    // The empty string stands for the round that passes no XDG_CONFIG_HOME; the second round
    // passes a relative one. Both must come to the same file under HOME.
    for (const std::string& relative : {std::string(), std::string("XDG_CONFIG_HOME=config")}) {
        std::vector<std::string> environment = {"HOME=" + (scratch.root() / "home").string()};
        if (!relative.empty())
            environment.push_back(relative);
        result = scratch.run({"--help"}, {.environment = environment});
        EXPECT_EQ(result.out, console(help_screen("help.sjis", (scratch.root() / "home/.config/teko/teko.cfg").string())));
    }
}

TEST(PatternFile, the_users_own_is_refused_when_others_could_have_written_it)
{
    if (windows_program)
        GTEST_SKIP() << "Windows has no permission bits";
    Scratch scratch;
    fs::path config = scratch.root() / "config";
    fs::create_directories(config / "teko");
    fs::path own = config / "teko" / "teko.cfg";
    std::ofstream(own, std::ios::binary) << "first\r\n";
    const std::string variable = "XDG_CONFIG_HOME=" + config.string();
    struct Case {
        mode_t mode;
        bool other_owner;
        std::string said;
    };
    // 0664 sets the write bit of the group and 0646 that of the others, each alone, so neither
    // check can stand in for the other. 0644 would pass as a mode, which leaves the owner as the
    // one reason for the third refusal. That case has to stay last, because nothing gives the file
    // back afterwards.
    const Case cases[] = {
        {0664, false, shift_jis("はグループか他のユーザーが書き込めるので使いません（chmod go-w で直せます）\n")},
        {0646, false, shift_jis("はグループか他のユーザーが書き込めるので使いません（chmod go-w で直せます）\n")},
        {0644, true, shift_jis("は実行しているユーザーのファイルではないので使いません\n")},
    };
    for (const Case& c : cases) {
        if (c.other_owner && geteuid() != 0)
            continue;  // only root can give a file away
        chmod(own.c_str(), c.mode);
        if (c.other_owner) {
            // The ids are plain numbers and need no account on the machine. If the change of owner
            // failed, the file would be an acceptable one and the run would rightly clean the log,
            // so the test stops here.
            ASSERT_EQ(chown(own.c_str(), 999, 999), 0);
        }
        scratch.write("a.LOG", log_text);
        RunResult result = scratch.run({"a.LOG"}, {.environment = {variable}});
        EXPECT_EQ(result.status, 1) << std::oct << c.mode;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, console(own.string() + c.said));
        // A refused file stops the whole call. Falling back on the patterns beside the program
        // would have deleted the prompt from this log.
        EXPECT_EQ(scratch.read("a.LOG"), log_text);
    }
}

TEST(PatternFile, too_large_for_memory_is_said_and_nothing_is_done)
{
    if (windows_program)
        GTEST_SKIP() << "an address-space limit is a POSIX one";
#if defined(TEKO_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
    // 96 MiB of entries of a KiB each under a limit of 64 MiB, as `ulimit -v
    // 65536` sets. (One such entry is refused as too long.)
    Scratch scratch;
    std::string patterns;
    // The leading number makes the entries distinct, so storing equal ones once would not save any
    // memory. At about 1030 bytes a line, the loop ends after nearly 98,000 entries.
    for (int line = 0; patterns.size() < (96u << 20); ++line)
        patterns += std::to_string(line) + std::string(1024, 'x') + "\n";
    scratch.write_patterns(patterns);
    scratch.write("a.LOG", log_text);
    // The shift gives 67,108,864 bytes. The pattern text alone is half as large again, so it
    // cannot be held within the limit however it is stored.
    RunResult result = scratch.run({"a.LOG"}, {.address_space_limit = 64L << 20});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, console(program_view(scratch.pattern_path()) + shift_jis("は大きすぎてメモリに読み込めません\n")));
    EXPECT_EQ(scratch.read("a.LOG"), log_text);
}

TEST(PatternFile, in_utf16_or_utf8_with_a_shift_jis_line_appended_matches_both_logs)
{
    // A Shift_JIS log and a UTF-8 one, each with its prompt.
    const std::string prompt = "続きを読みますか";
    // The prompt line goes on after the entry's text with " (Y/N)", so a match at the start of the
    // line has to be enough. The blank line after it is deleted too.
    const std::string sjis_log = shift_jis("本文\r\n" + prompt + " (Y/N)\r\n\r\n終わり\r\n");
    const std::string sjis_kept = shift_jis("本文\r\n終わり\r\n");
    const std::string utf8_log = "本文\r\n" + prompt + " (Y/N)\r\n\r\n終わり\r\n";
    const std::string utf8_kept = "本文\r\n終わり\r\n";
    // Writes the byte order mark and then the two bytes of each unit: U+7D9A becomes 7D 9A in
    // big-endian order and 9A 7D in little-endian.
    auto utf16 = [](const std::u16string& text, bool big_endian) {
        std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t unit : text) {
            char high = static_cast<char>(unit >> 8);
            char low = static_cast<char>(unit & 0xFF);
            // The braces matter: they make a string of these two characters, where parentheses
            // would mean a count and a fill character. The pair is appended as a std::string
            // because one of its bytes may be zero, as for the ASCII semicolon, 00 3B, and a C
            // string would end there.
            bytes += big_endian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    struct Case {
        const char* what;
        std::string patterns;
    };
    // One entry has to match in both logs, whatever encoding the pattern file is in. In the last
    // case the file as a whole is valid in neither encoding, so a single decision for all its
    // lines would lose the UTF-8 prompt or misread the appended line.
    const Case cases[] = {
        {"UTF-16, little-endian", utf16(u"; 注釈\r\n続きを読みますか\r\n", false)},
        {"UTF-16, big-endian", utf16(u"続きを読みますか\r\n", true)},
        // Registering a prompt copied from a Shift_JIS log leaves the UTF-8
        // entries as they were.
        {"UTF-8 with a Shift_JIS line appended", prompt + "\r\n" + shift_jis("別の") + "\r\n"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write_patterns(c.patterns);
        scratch.write("s.LOG", sjis_log);
        scratch.write("u.LOG", utf8_log);
        RunResult result = scratch.run({"-q", "s.LOG", "u.LOG"}, {.locale = names_locale});
        EXPECT_EQ(result.status, 0) << c.what << result.err;
        EXPECT_EQ(scratch.read("s.LOG"), sjis_kept) << c.what;
        EXPECT_EQ(scratch.read("u.LOG"), utf8_kept) << c.what;
    }
}

// Every file of the work directory with its bytes, to show a tree unchanged.
std::map<std::string, std::string> tree_of(const Scratch& scratch)
{
    std::map<std::string, std::string> files;
    // Names are kept relative to the work directory, so trees from two different scratch
    // directories can be compared. An entry that is not a regular file is recorded with empty
    // contents: a directory that appears or goes still shows, but it looks the same as an empty
    // file of that name.
    for (const auto& entry : fs::recursive_directory_iterator(scratch.work()))
        files[fs::relative(entry.path(), scratch.work()).string()] = entry.is_regular_file() ? read_file(entry.path()) : "";
    return files;
}

TEST(DryRun, reads_and_reports_as_a_run_would_and_changes_nothing)
{
    // A free backup name, one taken, and one that an earlier name of the
    // same call would take.
    struct Case {
        std::vector<std::string> names;
        int status;
        std::string out;
        std::string err;
    };
    // Where the real run would keep the log, the summary says so, never
    // that the lines would be deleted.
    const std::string would = shift_jis("\r\n  2 行が一致しました。実行すると削除されます。\r\n");
    auto would_not = [](const std::string& name) {
        return shift_jis("\r\n  2 行が一致しましたが、" + name + "は置き換えられません。\r\n");
    };
    // Status 255 goes with a log the real run would leave alone. In the third case a.LOG and a.TXT
    // both need a.SAV, which is not on the disk and, in a dry run, does not appear there either.
    // The program has to remember the names it would have used, or it would promise the same
    // backup twice.
    const Case cases[] = {
        {{"a.LOG"}, 0, report_lines + would + shift_jis("  a.LOGは a.SAV になり、削除後のテキストが a.LOG になります。\n"), ""},
        {{"b.LOG"}, 255, report_lines + would_not("b.LOG"),
         shift_jis("  b.SAVは既にあります。\n  b.LOGは変更されません。\n  --backup=numbered を付けて実行すると、元のテキストを番号付きの名前（.~1~.SAV など）で残します。\n")},
        {{"a.LOG", "a.TXT"}, 255,
         "a.LOG:\n" + report_lines + would + shift_jis("  a.LOGは a.SAV になり、削除後のテキストが a.LOG になります。\n") +
             "a.TXT:\n" + report_lines + would_not("a.TXT"),
         shift_jis("  a.SAVは、この呼び出しで先に処理するファイルのバックアップになります。\n  a.TXTは変更されません。\n")},
        {{"plain.LOG"}, 0, shift_jis("\n  削除対象行はありませんでした。\n"), ""},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        scratch.write("a.TXT", log_text);
        scratch.write("b.LOG", log_text);
        scratch.write("b.SAV", "older backup\r\n");
        scratch.write("plain.LOG", "nothing\r\n");
        // A leftover under this name must come through the dry run as well; it is part of the tree
        // compared at the end.
        scratch.write("teko.out", "left by an earlier run\r\n");
        std::map<std::string, std::string> before = tree_of(scratch);
        std::vector<std::string> arguments = {"-n"};
        arguments.insert(arguments.end(), c.names.begin(), c.names.end());
        RunResult result = scratch.run(arguments);
        EXPECT_EQ(result.status, c.status) << c.names[0];
        EXPECT_EQ(result.out, console(c.out)) << c.names[0];
        EXPECT_EQ(result.err, console(c.err)) << c.names[0];
        EXPECT_EQ(tree_of(scratch), before) << c.names[0] << ": the tree unchanged byte for byte";
    }
}

TEST(DryRun, lists_the_entries_given_a_second_form)
{
    Scratch scratch;
    // Of the three entries just the first is listed. >next is plain ASCII, with the same bytes in
    // both encodings, and the last is already in Shift_JIS and gets no UTF-8 form.
    scratch.write_patterns("続き\r\n>next\r\n" + shift_jis("別の") + "\r\n");
    scratch.write("a.LOG", log_text);
    RunResult result = scratch.run({"-n", "a.LOG"});
    EXPECT_EQ(result.status, 0);
    std::string listed = console(shift_jis("次の登録は UTF-8 と Shift_JIS（CP932）の両方で照合します:\n  続き\n"));
    // Compares the beginning alone, since the report on a.LOG follows. If the output is shorter
    // than the list, substr returns what there is and the comparison fails without throwing.
    EXPECT_EQ(result.out.substr(0, listed.size()), listed);
    EXPECT_EQ(scratch.read("a.LOG"), log_text);
}

TEST(StandardInput, is_filtered_to_standard_output_with_the_report_on_standard_error)
{
    // The kept bytes exactly as read, whatever their line ends.
    const std::string text = "first\n>next\r\n\r\nlast\r\x1A";
    const std::string kept = "first\nlast\r\x1A";
    for (bool pipe : {false, true}) {
        for (bool dry_run : {false, true}) {
            Scratch scratch;
            scratch.write("in.LOG", text);
            std::vector<std::string> arguments = {"-"};
            if (dry_run)
                arguments.insert(arguments.begin(), "-n");
            // The same bytes come once from a file and once through a pipe, which has no size to
            // ask for and cannot be read again from the start.
            RunResult result = scratch.run(arguments, {.input = (scratch.work() / "in.LOG").string(), .input_through_pipe = pipe});
            EXPECT_EQ(result.status, 0) << pipe << dry_run;
            // With -n standard output stays empty, not even the kept text is sent, while the
            // report still goes to standard error.
            EXPECT_EQ(result.out, dry_run ? "" : kept) << pipe << dry_run;
            std::string summary_said = dry_run ? shift_jis("\r\n  2 行が一致しました。実行すると削除されます。\r\n") : summary;
            EXPECT_EQ(result.err, console(report_lines + summary_said)) << pipe << dry_run;
            EXPECT_EQ(scratch.read("in.LOG"), text);
            EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"in.LOG"}) << pipe << dry_run;
        }
    }
}

TEST(StandardInput, refuses_standard_output_that_is_standard_input)
{
    if (windows_program)
        GTEST_SKIP() << "under wine a handle inherited from the host cannot be identified";
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    fs::path same = scratch.work() / "a.LOG";
    // Stands for a call with the same log on both sides, as in "teko - < a.LOG > a.LOG". The last
    // check of the test needs the output opened without truncating, or the log would be empty
    // before the program had started.
    RunResult result = scratch.run({"-"}, {.output = same.string(), .input = same.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, console(shift_jis("標準出力が標準入力と同じファイルなので処理できません\n")));
    EXPECT_EQ(scratch.read("a.LOG"), log_text);
}

TEST(StandardInput, a_failed_output_says_it_is_incomplete)
{
    Scratch scratch;
    scratch.write("in.LOG", log_text);
    // /dev/full can be opened but refuses writes with "no space left", so the failure comes when
    // the text is written, not when the output is opened. The reason in the brackets is left out
    // of the comparison below.
    RunResult result = scratch.run({"-"}, {.output = "/dev/full", .input = (scratch.work() / "in.LOG").string()});
    EXPECT_EQ(result.status, 1);
    std::string said = console(shift_jis("標準出力に書き込めません（"));
    EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(console(shift_jis("出力は不完全です\n"))), std::string::npos) << result.err;
}

TEST(StandardInput, a_closed_standard_output_is_a_failure_not_the_null_device)
{
    if (windows_program)
        GTEST_SKIP() << "wine opens its own standard handles whatever the host's descriptors are";
    // The kept text is the product here: sent nowhere, it would be lost
    // with status 0. (A named log's report may go to the null device; its
    // text is in the file.)
    Scratch scratch;
    scratch.write("in.LOG", log_text);
    // exec puts the program in the shell's place, so the status is the program's own, and >&-
    // closes descriptor 1. With that number free, the next file the program opens could receive it
    // and take in the kept text, if the program did not notice the closed output at the start.
    std::string command = "exec '" + scratch.program().string() + "' - < in.LOG >&-";
    RunResult result = scratch.run({"-c", command}, {.program = "/bin/sh", .argument_0 = "sh"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, console(shift_jis("標準出力に書き込めません（Bad file descriptor）。出力は不完全です\n")));
    EXPECT_EQ(scratch.read("in.LOG"), log_text);
    EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"in.LOG"});
}

TEST(Options, stand_anywhere_before_a_double_dash_also_under_posixly_correct)
{
    // Where POSIXLY_CORRECT ends the options at the first name, "a.LOG -n"
    // cleans a.LOG for real and then looks for a file named "-n". Each call
    // must do what the same options written first do without it, to the
    // byte, and leave the same files.
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> options_first;
    };
    // In the "--" pair, -n is a file name in both forms, so the option reading must still end
    // there. The other pairs move an option that stands after a name to the front.
    const Case cases[] = {
        {{"a.LOG", "-n"}, {"-n", "a.LOG"}},
        {{"a.LOG", "--dry-run", "b.LOG"}, {"--dry-run", "a.LOG", "b.LOG"}},
        {{"a.LOG", "-q", "b.LOG"}, {"-q", "a.LOG", "b.LOG"}},
        {{"a.LOG", "-fother.cfg"}, {"-fother.cfg", "a.LOG"}},
        {{"a.LOG", "--", "-n"}, {"--", "a.LOG", "-n"}},
    };
    for (const Case& c : cases) {
        std::string shown = testing::PrintToString(c.arguments);
        RunResult results[2];
        std::map<std::string, std::string> trees[2];
        for (int posixly = 0; posixly < 2; ++posixly) {
            Scratch scratch;
            scratch.write("a.LOG", log_text);
            scratch.write("b.LOG", log_text);
            // A file named -n really exists, so taking the option for a name would clean that file
            // and show in the trees, not just end in an error about a missing file.
            scratch.write("-n", log_text);
            scratch.write("other.cfg", "first\n");
            // Index 0 is the reference, with the options first and the variable not passed; index
            // 1 is the call under test. Each run has a fresh scratch, since the backups of the
            // first would change what the second does.
            results[posixly] = posixly ? scratch.run(c.arguments, {.environment = {"POSIXLY_CORRECT=1"}})
                                       : scratch.run(c.options_first);
            trees[posixly] = tree_of(scratch);
        }
        EXPECT_EQ(results[1].status, results[0].status) << shown;
        EXPECT_EQ(results[1].out, results[0].out) << shown;
        EXPECT_EQ(results[1].err, results[0].err) << shown;
        EXPECT_EQ(trees[1], trees[0]) << shown;
    }
    // And "a.LOG -n" is a dry run: nothing written.
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    // The loop compares two runs with each other, so it would also pass if both went wrong in the
    // same way. This run is checked against fixed results.
    RunResult dry = scratch.run({"a.LOG", "-n"}, {.environment = {"POSIXLY_CORRECT=1"}});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(scratch.read("a.LOG"), log_text);
    EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"a.LOG"});
}

}  // namespace
}  // namespace teko::e2e
