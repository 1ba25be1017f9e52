// A check, as a script uses it: on standard output only the names of the
// logs a real run would change, as given; its status 0, 2 or 1; and every
// byte of the store as it was. What it says is held against what the real
// run then does with the same store.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include "harness.h"

namespace teko::e2e {
namespace {

const std::string log_text = "first\r\n>next\r\n\r\nlast\r\n";
const std::string plain = "nothing here\r\n";

// The user nobody, whom a mode of 000 keeps out, as root it does not.
constexpr int other_user = 65534;

// The lines of `text`, their line ends taken off.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with('\r'))
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The files a run changed, made or removed under `before`'s directory.
std::set<std::string> changed_files(const std::map<std::string, std::string>& before,
                                    const std::map<std::string, std::string>& after)
{
    std::set<std::string> changed;
    for (const auto& [name, bytes] : after) {
        auto found = before.find(name);
        if (found == before.end() || found->second != bytes)
            changed.insert(name);
    }
    for (const auto& [name, bytes] : before)
        if (!after.contains(name))
            changed.insert(name);
    return changed;
}

TEST(Check, names_the_logs_a_real_run_would_change_and_ends_with_0_2_or_1)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::vector<std::string> arguments;
        std::string out;  // the names printed, one a line
        std::string err;
        int status;
        bool posix_only = false;  // modes and links of the host, which wine does not show
        std::string read_only = {};  // a directory of mode 0555
    };
    const std::string taken = "  a.SAVは既にあります。\n  a.LOGは変更されません。\n"
                              "  --backup=numbered を付けて実行すると、元のテキストを番号付きの名前（.~1~.SAV など）で残します。\n";
    const Case cases[] = {
        {"nothing to do", {{"plain.LOG", plain}, {"other.LOG", plain}}, {"-c", "plain.LOG", "other.LOG"}, "", "", 0},
        {"work to do", {{"a.LOG", log_text}, {"plain.LOG", plain}, {"b.LOG", log_text}},
         {"--check", "a.LOG", "plain.LOG", "b.LOG"}, "a.LOG\nb.LOG\n", "", 2},
        // -n and -q change nothing of it; options stand anywhere.
        {"with -n and -q", {{"a.LOG", log_text}, {"plain.LOG", plain}}, {"a.LOG", "-nq", "plain.LOG", "-c"},
         "a.LOG\n", "", 2},
        // A real run ends with 255 there; 255 would stop xargs.
        {"a backup name taken", {{"a.LOG", log_text}, {"a.SAV", plain}}, {"-c", "a.LOG"}, "", taken, 1},
        {"a backup name taken among logs to clean", {{"a.LOG", log_text}, {"a.SAV", plain}, {"b.LOG", log_text}},
         {"-c", "a.LOG", "b.LOG"}, "b.LOG\n", taken, 1},
        {"a failure among logs to clean", {{"a.LOG", log_text}}, {"-c", "missing.LOG", "a.LOG"}, "a.LOG\n",
         "missing.LOGはオープンできません（" + missing_file_reason + "）\n", 1},
        {"an unreadable log after one to clean", {{"a.LOG", log_text}, {"locked.LOG", log_text}},
         {"-c", "a.LOG", "locked.LOG"}, "a.LOG\n", "locked.LOGはオープンできません（Permission denied）\n", 1, true},
        // The second name finds the text the first would have cleaned.
        {"a log named twice", {{"a.LOG", log_text}}, {"-c", "a.LOG", "./a.LOG"}, "a.LOG\n", "", 2},
        {"two logs of one backup name", {{"a.LOG", log_text}, {"a.TXT", log_text}}, {"-c", "a.LOG", "a.TXT"},
         "a.LOG\n", "  a.SAVは、この呼び出しで先に処理するファイルのバックアップになります。\n  a.TXTは変更されません。\n",
         1},
        // A real run learns it when it makes its work file.
        {"a directory that cannot be written", {{"logs/a.LOG", log_text}, {"b.LOG", log_text}},
         {"-c", "logs/a.LOG", "b.LOG"}, "b.LOG\n",
         "logsに作業ファイルを作れません（Permission denied）。\n  logs/a.LOGは変更されません。\n", 1, true, "logs"},
        // The name as given, not the file it leads to.
        {"a link", {{"a.LOG", log_text}, {"link.LOG", "-> a.LOG"}}, {"-c", "link.LOG"}, "link.LOG\n", "", 2, true},
    };
    for (const Case& c : cases) {
        if (windows_program && c.posix_only)
            continue;
        RunResult runs[2];
        for (bool check : {true, false}) {
            Scratch scratch;
            for (const auto& [name, bytes] : c.files) {
                fs::create_directories((scratch.work() / name).parent_path());
                if (bytes.starts_with("-> "))
                    fs::create_symlink(bytes.substr(3), scratch.work() / name);
                else
                    scratch.write(name, bytes);
            }
            RunOptions options;
            if (!c.read_only.empty())
                fs::permissions(scratch.work() / c.read_only, static_cast<fs::perms>(0555));
            if (c.files.contains("locked.LOG"))
                fs::permissions(scratch.work() / "locked.LOG", fs::perms::none);
            if (c.files.contains("locked.LOG") || !c.read_only.empty()) {
                if (geteuid() == 0) {
                    scratch.open_to_all();
                    options.user = other_user;
                }
            }
            std::map<std::string, std::string> before = tree_of(scratch.work());
            std::vector<std::string> arguments = c.arguments;
            // The real run: the names alone (none begins with '-').
            if (!check)
                std::erase_if(arguments, [](const std::string& a) { return a.starts_with('-'); });
            runs[check ? 0 : 1] = scratch.run(arguments, options);
            if (!c.read_only.empty())
                fs::permissions(scratch.work() / c.read_only, static_cast<fs::perms>(0755));
            if (check) {
                EXPECT_EQ(tree_of(scratch.work()), before) << c.what << ": the check changed nothing";
            } else {
                // The real run changed the files the check named, and no other
                // log: through a link, the file it leads to.
                std::set<std::string> logs_changed;
                for (const std::string& name : changed_files(before, tree_of(scratch.work())))
                    if (!name.ends_with(".SAV"))
                        logs_changed.insert(name);
                std::set<std::string> named;
                for (const std::string& name : lines_of(runs[0].out))
                    named.insert(fs::relative(fs::canonical(scratch.work() / name), scratch.work()).string());
                EXPECT_EQ(named, logs_changed) << c.what;
            }
        }
        const RunResult& checked = runs[0];
        const RunResult& real = runs[1];
        EXPECT_EQ(checked.status, c.status) << c.what;
        EXPECT_EQ(checked.out, console(c.out)) << c.what;
        EXPECT_EQ(checked.err, console(shift_jis(c.err))) << c.what;
        // 0 where the real run ends with 0 and changes nothing, 2 where it
        // ends with 0 and changes a log, 1 where it ends otherwise.
        int expected = real.status != 0 ? 1 : c.out.empty() ? 0 : 2;
        EXPECT_EQ(checked.status, expected) << c.what << ": the real run ended with " << real.status;
    }
}

TEST(Check, prints_a_name_as_given_whatever_the_locale)
{
    if (windows_program)
        GTEST_SKIP() << "Windows names are Unicode, shown in the console's code page";
    // A Shift_JIS name, in a UTF-8 locale, where a message would show it
    // read as CP932: a script gets the bytes it can open again.
    const std::string name = "\x83\x8D\x83\x4F.LOG";  // "ログ.LOG" in Shift_JIS
    Scratch scratch;
    scratch.write(name, log_text);
    RunResult result = scratch.run({"-c", name}, {.locale = "C.UTF-8"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, name + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(scratch.read(name), log_text);
}

TEST(Check, on_a_terminal_shows_a_name_without_the_bytes_a_terminal_acts_on)
{
    if (windows_program)
        GTEST_SKIP() << "a terminal of the host";
    if (!fs::exists("/usr/bin/script"))
        GTEST_SKIP() << "script(1) gives the run a terminal (util-linux)";
    // An escape sequence in a name would clear the screen of whoever reads
    // the list there; a pipe still gets the name's bytes.
    const std::string name = "e\x1b[2J.LOG";
    Scratch scratch;
    scratch.write(name, log_text);
    std::string command = "'" + scratch.program().string() + "' -c -- e*.LOG";
    RunResult shown = scratch.run({"-qec", command, "/dev/null"}, {.program = "/usr/bin/script"});
    EXPECT_EQ(shown.status, 2);
    EXPECT_EQ(shown.out, "e?[2J.LOG\r\n");  // the terminal's own line end
    RunResult piped = scratch.run({"-c", name});
    EXPECT_EQ(piped.out, name + "\n");
    EXPECT_EQ(scratch.read(name), log_text);
}

TEST(Check, a_standard_output_that_fails_fails_the_check)
{
    // Full: the first name cannot be written, and nothing more is tried.
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    scratch.write("b.LOG", log_text);
    std::map<std::string, std::string> before = tree_of(scratch.work());
    RunResult full = scratch.run({"-c", "a.LOG", "b.LOG"}, {.output = "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, console(shift_jis("標準出力に書き込めません（" + disk_full_reason +
                                          "）。\n  a.LOGは変更していません。\n残りの 1 個のファイルは処理していません\n")));
    EXPECT_EQ(tree_of(scratch.work()), before);
    RunResult input = scratch.run({"-c", "-"}, {.output = "/dev/full", .input = (scratch.work() / "a.LOG").string()});
    EXPECT_EQ(input.status, 1);
    EXPECT_EQ(input.err, console(shift_jis("標準出力に書き込めません（" + disk_full_reason + "）。\n")));
    if (windows_program)
        return;  // the shell's redirections are the host's
    // Closed: the names would go to the null device put in its place.
    RunResult closed = scratch.run({"-c", "exec \"$0\" -c a.LOG >&-", scratch.program().string()},
                                   {.program = "/bin/sh"});
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, shift_jis("標準出力に書き込めません（Bad file descriptor）。\n"));
    EXPECT_EQ(tree_of(scratch.work()), before);
    // Standard input takes its own way through the check, and "-" would be
    // lost there just the same.
    RunResult closed_input = scratch.run({"-c", "exec \"$0\" -c - >&- <a.LOG", scratch.program().string()},
                                         {.program = "/bin/sh"});
    EXPECT_EQ(closed_input.status, 1);
    EXPECT_EQ(closed_input.err, shift_jis("標準出力に書き込めません（Bad file descriptor）。\n"));
    EXPECT_EQ(tree_of(scratch.work()), before);
}

TEST(Check, of_standard_input_says_whether_lines_would_go_and_without_names_is_refused)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string input;
        std::string out, err;
        int status;
    };
    const std::string help = windows_program ? "TEKO /?" : "teko --help";
    const Case cases[] = {
        {"standard input with lines to delete", {"-c", "-"}, log_text, "-\n", "", 2},
        {"standard input with none", {"--check", "-"}, plain, "", "", 0},
        // The help screen would be read as names.
        {"no name", {"-c"}, "", "", "ファイル名がありません。使い方は " + help + " で見られます。\n", 1},
        {"no name but -n", {"-nc"}, "", "", "ファイル名がありません。使い方は " + help + " で見られます。\n", 1},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("in.LOG", c.input);
        RunResult result = scratch.run(c.arguments, {.input = (scratch.work() / "in.LOG").string()});
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.out, console(c.out)) << c.what;
        EXPECT_EQ(result.err, console(shift_jis(c.err))) << c.what;
        EXPECT_EQ(tree_of(scratch.work()), (std::map<std::string, std::string>{{"in.LOG", c.input}})) << c.what;
    }
}

}  // namespace
}  // namespace teko::e2e
