// What a dry run says against what the real run then does in the same
// place: the same status, the same failure said before any line it would
// delete, and nothing made by either where the log cannot be replaced.
// Also names shown as given, the empty one included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

namespace teko::e2e {
namespace {

const std::string log_text = "first\r\n>next\r\n\r\nlast\r\n";
const std::string filtered = "first\r\nlast\r\n";
const std::string report_2 = "    2: >next" + std::string(65, ' ') + "\n    3: " + std::string(70, ' ') + "\n";
const std::string would_2 = "\n  2 行が一致しました。実行すると削除されます。\n";
const std::string deleted_2 = "\n  2 行が一致し削除しました。\n";
const std::string nothing = "\n  削除対象行はありませんでした。\n";

// The user nobody, for a directory its owner's rights would pass.
constexpr int other_user = 65534;

bool shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Sets a flag with chattr on `path` and takes it off again at the end, so
// that the scratch tree can be removed whatever the test found.
class Flagged {
public:
    Flagged(const fs::path& path, const std::string& flag) : path_(path), flag_(flag)
    {
        set_ = shell("chattr +" + flag_ + " '" + path_.string() + "'");
    }
    ~Flagged()
    {
        if (set_)
            shell("chattr -" + flag_ + " '" + path_.string() + "'");
    }
    Flagged(const Flagged&) = delete;
    Flagged& operator=(const Flagged&) = delete;
    bool set() const { return set_; }

private:
    fs::path path_;
    std::string flag_;
    bool set_ = false;
};

// A directory `path` where chattr can set flags: made in place where the
// scratch tree's file system has them, otherwise the root of an ext4 image
// mounted there (as root). Unmounted at the end.
class FlagsDirectory {
public:
    FlagsDirectory(const Scratch& scratch, const fs::path& path) : path_(path)
    {
        fs::create_directory(path_);
        std::string quoted = "'" + path_.string() + "'";
        if (shell("chattr +a " + quoted + " && chattr -a " + quoted)) {
            usable_ = true;
            return;
        }
        std::string image = "'" + (scratch.root() / "flags.img").string() + "'";
        if (geteuid() != 0 || !shell("truncate -s 8M " + image + " && mkfs.ext4 -q -F " + image) ||
            !shell("mount -o loop " + image + " " + quoted))
            return;
        mounted_ = true;
        fs::remove(path_ / "lost+found");
        usable_ = shell("chattr +a " + quoted + " && chattr -a " + quoted);
    }
    ~FlagsDirectory()
    {
        if (mounted_)
            shell("umount '" + path_.string() + "'");
    }
    FlagsDirectory(const FlagsDirectory&) = delete;
    FlagsDirectory& operator=(const FlagsDirectory&) = delete;
    bool usable() const { return usable_; }

private:
    fs::path path_;
    bool mounted_ = false;
    bool usable_ = false;
};

TEST(Protected, a_flagged_log_or_directory_is_refused_before_anything_is_made_and_the_dry_run_says_so)
{
    if (windows_program)
        GTEST_SKIP() << "Linux file flags";
    // Once the backup is linked, an append-only directory keeps it and the
    // work file from being removed again, and an immutable one lets
    // nothing be made; a flagged log can be neither linked nor renamed.
    // Through a link, the flags that count are those of the file it leads
    // to and of that file's directory, which the messages name.
    struct Case {
        const char* what;
        bool on_directory;
        const char* flag;
        const char* said;  // the first line, %1 the log and %2 its directory
        bool through_link = false;
    };
    const Case cases[] = {
        {"append-only directory", true, "a", "%1のディレクトリ %2 には追記しかできない属性（chattr +a）があるので処理できません。\n"},
        {"immutable directory", true, "i", "%1のディレクトリ %2 には変更できない属性（chattr +i）があるので処理できません。\n"},
        {"append-only log", false, "a", "%1には追記しかできない属性（chattr +a）があるので処理できません。\n"},
        {"immutable log", false, "i", "%1には変更できない属性（chattr +i）があるので処理できません。\n"},
        {"append-only directory through a link", true, "a",
         "%1のディレクトリ %2 には追記しかできない属性（chattr +a）があるので処理できません。\n", true},
    };
    const std::string hint = "  その属性を外して（chattr -a、chattr -i）から、もう一度実行して下さい。\n";
    for (const Case& c : cases) {
        // A check (-c) fails as the dry run does.
        for (std::string mode : {"-n", "-c", ""}) {
            bool dry_run = !mode.empty();
            Scratch scratch;
            fs::path logs = scratch.work() / "logs";
            FlagsDirectory flags(scratch, logs);
            if (!flags.usable())
                GTEST_SKIP() << "chattr takes root, and a file system with flags (ext4, xfs, btrfs) here or an ext4 "
                                "image mounted on a loop device";
            scratch.write("logs/a.LOG", log_text);
            std::string log = "logs/a.LOG";
            std::string directory = "logs";
            std::vector<std::string> arguments = {"logs/a.LOG"};
            if (c.through_link) {
                fs::create_symlink("logs/a.LOG", scratch.work() / "link.LOG");
                log = fs::canonical(logs / "a.LOG").string();
                directory = fs::canonical(logs).string();
                arguments = {"link.LOG"};
            }
            Flagged flagged(c.on_directory ? logs : logs / "a.LOG", c.flag);
            ASSERT_TRUE(flagged.set()) << c.what;
            if (dry_run)
                arguments.insert(arguments.begin(), mode);
            RunResult result = scratch.run(arguments);
            std::string said = c.said;
            said.replace(said.find("%1"), 2, log);
            if (said.find("%2") != std::string::npos)
                said.replace(said.find("%2"), 2, directory);
            std::string where = "  " + log + (dry_run ? "は変更されません。\n" : "は変更していません。\n");
            EXPECT_EQ(result.status, 1) << c.what << ' ' << mode;
            EXPECT_EQ(result.out, "") << c.what << ' ' << mode << ": nothing said before the failure";
            EXPECT_EQ(result.err, console(shift_jis(said + where + hint))) << c.what << ' ' << mode;
            // What the lines said: the log as it was, and nothing beside it.
            EXPECT_EQ(scratch.read("logs/a.LOG"), log_text) << c.what << ' ' << mode;
            EXPECT_EQ(names_in(logs), (std::set<std::string>{"a.LOG"})) << c.what << ' ' << mode;
        }
    }
}

TEST(Protected, another_users_log_in_a_sticky_directory_is_refused_before_anything_is_made)
{
    if (windows_program)
        GTEST_SKIP() << "POSIX modes";
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's log takes root to make";
    // In a directory that anyone may write, with the sticky bit (as /tmp),
    // a user may link another user's log he may write to its backup name
    // and then can neither rename the log nor remove the link. Its owner,
    // the directory's owner, and root may.
    constexpr int third_user = 1;  // daemon, owner of the directory
    struct Case {
        const char* what;
        int directory_owner;
        int log_owner;
        int user;  // -1: root, as the test
        int status;
    };
    const Case cases[] = {
        {"another user's log", third_user, 0, other_user, 1},
        {"the user's own log", third_user, other_user, other_user, 0},
        {"the user's own directory", other_user, 0, other_user, 0},
        {"as root", third_user, other_user, -1, 0},
    };
    for (const Case& c : cases) {
        for (bool dry_run : {true, false}) {
            Scratch scratch;
            scratch.open_to_all();
            fs::path logs = scratch.work() / "logs";
            fs::create_directory(logs);
            fs::permissions(logs, static_cast<fs::perms>(01777));
            scratch.write("logs/a.LOG", log_text);
            fs::permissions(logs / "a.LOG", static_cast<fs::perms>(0666));
            ASSERT_EQ(chown((logs / "a.LOG").c_str(), c.log_owner, c.log_owner), 0);
            ASSERT_EQ(chown(logs.c_str(), c.directory_owner, c.directory_owner), 0);
            std::map<std::string, std::string> before = tree_of(logs);
            std::vector<std::string> arguments = {"logs/a.LOG"};
            if (dry_run)
                arguments.insert(arguments.begin(), "-n");
            RunResult result = scratch.run(arguments, {.locale = "C.UTF-8", .user = c.user});
            std::string where = dry_run ? "  logs/a.LOGは変更されません。\n" : "  logs/a.LOGは変更していません。\n";
            EXPECT_EQ(result.status, c.status) << c.what << ' ' << dry_run << result.err;
            if (c.status == 1) {
                EXPECT_EQ(result.out, "") << c.what << ' ' << dry_run << ": nothing said before the failure";
                EXPECT_EQ(result.err, "logs/a.LOGのディレクトリ logs にはスティッキービット（chmod +t）があり、ほかの"
                                      "ユーザーのファイルは置き換えられないので処理できません。\n" +
                                          where + "  logs/a.LOGの所有者か、ディレクトリの所有者が実行して下さい。\n")
                    << c.what << ' ' << dry_run;
            } else {
                // Another user's log becomes the user's own: said, as
                // anywhere else.
                bool owner_lost = !dry_run && c.user != -1 && c.log_owner != c.user;
                EXPECT_EQ(result.err, owner_lost ? "  logs/a.LOGの所有者を新しいファイルに引き継げません（Operation not "
                                                   "permitted）。新しいファイルの所有者は実行したユーザーです。\n"
                                                 : "")
                    << c.what << ' ' << dry_run;
            }
            if (c.status == 1 || dry_run) {
                EXPECT_EQ(tree_of(logs), before) << c.what << ' ' << dry_run;
            } else {
                EXPECT_EQ(tree_of(logs), (std::map<std::string, std::string>{{"a.LOG", filtered}, {"a.SAV", log_text}}))
                    << c.what;
            }
        }
    }
}

TEST(DryRun, in_a_directory_that_cannot_be_written_fails_as_the_real_run_before_any_line)
{
    if (windows_program)
        GTEST_SKIP() << "POSIX modes";
    // A 0555 directory; as root, whom the mode does not stop, the run is
    // nobody's in root's directory.
    bool as_root = geteuid() == 0;
    RunResult runs[2];
    for (bool dry_run : {true, false}) {
        Scratch scratch;
        fs::path logs = scratch.work() / "logs";
        fs::create_directory(logs);
        scratch.write("logs/a.LOG", log_text);
        if (as_root)
            scratch.open_to_all();
        fs::permissions(logs, static_cast<fs::perms>(0555));
        std::vector<std::string> arguments = {"logs/a.LOG"};
        if (dry_run)
            arguments.insert(arguments.begin(), "-n");
        RunResult result = scratch.run(arguments, {.user = as_root ? other_user : -1});
        fs::permissions(logs, static_cast<fs::perms>(0755));
        std::string where = dry_run ? "  logs/a.LOGは変更されません。\n" : "  logs/a.LOGは変更していません。\n";
        EXPECT_EQ(result.status, 1) << dry_run;
        EXPECT_EQ(result.out, "") << dry_run << ": no line says it would be deleted";
        EXPECT_EQ(result.err, console(shift_jis("logsに作業ファイルを作れません（Permission denied）。\n" + where)))
            << dry_run;
        EXPECT_EQ(scratch.read("logs/a.LOG"), log_text) << dry_run;
        EXPECT_EQ(names_in(logs), (std::set<std::string>{"a.LOG"})) << dry_run;
        runs[dry_run ? 0 : 1] = result;
    }
    EXPECT_EQ(runs[0].status, runs[1].status);
}

TEST(DryRun, a_file_named_twice_is_predicted_as_the_real_run_cleans_it)
{
    // The same entry by two paths, or through a link, is cleaned once: the
    // second name finds the cleaned text. A hard link is a name of its own,
    // which keeps the original and is cleaned with its own backup. Two
    // paths to one backup name: the second finds it taken.
    struct Case {
        const char* what;
        std::vector<std::string> names;
        int status;
        std::string dry_second;   // the dry run's output for the second name
        std::string real_second;  // the real run's
        std::string dry_errors, real_errors;
        std::map<std::string, std::string> after;  // the files after the real run
    };
    const std::string would_place = "  a.LOGは a.SAV になり、削除後のテキストが a.LOG になります。\n";
    const std::string cleaned_again = "  a.LOGは、この呼び出しで先に処理する名前で削除後のテキストになっています。\n";
    const Case cases[] = {
        {"./a.LOG", {"a.LOG", "./a.LOG"}, 0, "  ./" + cleaned_again.substr(2) + nothing, nothing, "", "",
         {{"a.LOG", filtered}, {"a.SAV", log_text}}},
        {"a symbolic link", {"a.LOG", "link.LOG"}, 0, "  @" + cleaned_again.substr(2) + nothing, nothing, "", "",
         {{"a.LOG", filtered}, {"a.SAV", log_text}, {"link.LOG", "-> a.LOG"}}},
        {"a hard link", {"a.LOG", "hard.LOG"}, 0,
         report_2 + would_2 + "  hard.LOGは hard.SAV になり、削除後のテキストが hard.LOG になります。\n",
         report_2 + deleted_2, "", "",
         {{"a.LOG", filtered}, {"a.SAV", log_text}, {"hard.LOG", filtered}, {"hard.SAV", log_text}}},
        // Neither run says the lines of ./a.TXT would go or went; the real
        // run tells that a.SAV is a.LOG's original, taken in this call.
        {"one backup name by two paths", {"a.LOG", "./a.TXT"}, 255,
         report_2 + "\n  2 行が一致しましたが、./a.TXTは置き換えられません。\n",
         report_2 + "\n  2 行が一致しましたが、./a.TXTは置き換えていません。\n",
         "  ./a.SAVは、この呼び出しで先に処理するファイルのバックアップになります。\n  ./a.TXTは変更されません。\n",
         // Where placings wait for one another (not on Windows, which
         // holds one work file at a time), the failure comes under the
         // name again.
         std::string(windows_program ? "" : "./a.TXT:\n") + "  ./a.SAVは既にあります。\n  ./a.TXTは変更していません。\n"
         "  ./a.SAVは、この呼び出しで先に置き換えた a.LOG の元のテキストで、./a.TXTとバックアップ名が同じです。"
         "残しておくために別の名前に変えてから、もう一度実行して下さい。\n  --backup=numbered を付けて実行すると、元のテキストを番号付きの名前（.~1~.SAV など）で残します。\n",
         {{"a.LOG", filtered}, {"a.SAV", log_text}, {"a.TXT", log_text}}},
    };
    for (const Case& c : cases) {
        bool symbolic = c.names[1] == "link.LOG";
        bool hard = c.names[1] == "hard.LOG";
        if (windows_program && (symbolic || hard))
            continue;  // links made on the host
        RunResult runs[2];
        std::string dry_second = c.dry_second;
        for (bool dry_run : {true, false}) {
            Scratch scratch;
            scratch.write("a.LOG", log_text);
            if (c.names[1] == "./a.TXT")
                scratch.write("a.TXT", log_text);
            if (symbolic)
                fs::create_symlink("a.LOG", scratch.work() / "link.LOG");
            if (hard)
                fs::create_hard_link(scratch.work() / "a.LOG", scratch.work() / "hard.LOG");
            // Through a link the dry run names the file it leads to.
            if (symbolic && dry_run)
                dry_second.replace(dry_second.find('@'), 1 + std::string("a.LOG").size(),
                                   fs::canonical(scratch.work() / "a.LOG").string());
            std::map<std::string, std::string> before = tree_of(scratch.work());
            std::vector<std::string> arguments = c.names;
            if (dry_run)
                arguments.insert(arguments.begin(), "-n");
            runs[dry_run ? 0 : 1] = scratch.run(arguments);
            if (dry_run)
                EXPECT_EQ(tree_of(scratch.work()), before) << c.what << ": the dry run changed nothing";
            else
                EXPECT_EQ(tree_of(scratch.work()), c.after) << c.what;
        }
        const RunResult& dry = runs[0];
        const RunResult& real = runs[1];
        EXPECT_EQ(dry.status, c.status) << c.what;
        EXPECT_EQ(real.status, c.status) << c.what;
        std::string first_dry = "a.LOG:\n" + report_2 + would_2 + would_place;
        std::string first_real = "a.LOG:\n" + report_2 + deleted_2;
        EXPECT_EQ(dry.out, console(shift_jis(first_dry + c.names[1] + ":\n" + dry_second))) << c.what;
        // Where placings wait, each summary comes once its log is placed:
        // a.LOG's before its file is named again (in every case but the
        // second backup name, a.LOG's file again), the second log's at the
        // end.
        std::string real_out = first_real + c.names[1] + ":\n" + c.real_second;
        if (!windows_program) {
            std::size_t summary_at = c.real_second.find("\n  2 行が一致");
            std::string second_report = c.real_second.substr(0, summary_at);
            std::string second_summary =
                summary_at == std::string::npos ? "" : c.names[1] + ":\n" + c.real_second.substr(summary_at);
            real_out = c.names[1] == "./a.TXT"
                           ? "a.LOG:\n" + report_2 + c.names[1] + ":\n" + second_report + "a.LOG:\n" + deleted_2 + second_summary
                           : "a.LOG:\n" + report_2 + "a.LOG:\n" + deleted_2 + c.names[1] + ":\n" + second_report +
                                 second_summary;
        }
        EXPECT_EQ(real.out, console(shift_jis(real_out))) << c.what;
        EXPECT_EQ(dry.err, console(shift_jis(c.dry_errors))) << c.what;
        EXPECT_EQ(real.err, console(shift_jis(c.real_errors))) << c.what;
    }
}

TEST(Names, an_empty_name_is_shown_as_the_shell_would_take_it)
{
    // As the log, among other names, and as the pattern file.
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
    };
    const std::string cannot = "''はオープンできません（" + missing_file_reason + "）\n";
    const Case cases[] = {
        {{""}, "", cannot},
        {{"", "plain.LOG"}, "'':\nplain.LOG:\n" + nothing, cannot},
        {{"-f", "", "plain.LOG"}, "", cannot},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.write("plain.LOG", "nothing here\r\n");
        RunResult result = scratch.run(c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments.size();
        EXPECT_EQ(result.out, console(shift_jis(c.out))) << c.arguments.size();
        EXPECT_EQ(result.err, console(shift_jis(c.err))) << c.arguments.size();
        EXPECT_EQ(scratch.read("plain.LOG"), "nothing here\r\n") << c.arguments.size();
        EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"plain.LOG"})) << c.arguments.size();
    }
}

}  // namespace
}  // namespace teko::e2e
