// What a run leaves on disk: backup names, refusals that protect the input,
// failed placings, failed writes and the permissions of the new file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

namespace teko::e2e {
namespace {

const std::string count_2 = "\r\n  2 行が一致し削除しました。\r\n";

TEST(Backup, takes_the_name_of_the_input_less_its_extension)
{
    struct Case {
        const char* input;
        const char* backup;
    };
    const Case cases[] = {
        {"0416.LOG", "0416.SAV"},
        {"NOTES", "NOTES.SAV"},
        {"../logs.d/NOTES", "../logs.d/NOTES.SAV"},
        {"-dash name with spaces.txt", "-dash name with spaces.SAV"},
        {"\x93\xfa\x8b\x4c.LOG", "\x93\xfa\x8b\x4c.SAV"},  // Shift_JIS bytes in the name
        {"日記.LOG", "日記.SAV"},
        {"記録.表", "記録.SAV"},  // 表 is 0x95 0x5C in Shift_JIS: its second byte is '\'
        {"한글 log.txt", "한글 log.SAV"},
        {".hidden", ".hidden.SAV"},
        {"..a", "..a.SAV"},
        {"...", "....SAV"},
        {"a.b.c", "a.b.SAV"},
    };
    for (const Case& c : cases) {
        // Windows names are Unicode: a name of raw Shift_JIS bytes exists only
        // where names are bytes; its Unicode form is the next case.
        if (windows_program && c.input[0] == '\x93')
            continue;
        // Windows drops a name's trailing dots: "..." names the folder itself.
        if (windows_program && std::string(c.input) == "...")
            continue;
        Scratch scratch;
        fs::create_directory(scratch.root() / "logs.d");
        scratch.write(c.input, log_text);
        // "--" first, as a script should: a name may begin with '-'.
        RunResult result = scratch.run({"--", c.input}, {.locale = names_locale});
        EXPECT_EQ(result.status, 0) << c.input;
        EXPECT_EQ(scratch.read(c.input), filtered) << c.input;
        EXPECT_EQ(scratch.read(c.backup), log_text) << c.input;
    }
}

TEST(Backup, a_long_name_is_never_cut)
{
    Scratch scratch;
    std::string name = std::string(251, 'n') + ".LOG";
    scratch.write(name, log_text);
    RunResult result = scratch.run({name});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(scratch.read(std::string(251, 'n') + ".SAV"), log_text);
}

TEST(Placing, existing_backup_is_never_replaced_and_nothing_else_is_left)
{
    // The backup a copy of the log, as a user keeps one by hand; the report
    // and the errors apart, and under -q, where only the summary says what
    // became of the log.
    const std::string report = "    2: >next" + std::string(65, ' ') + "\r\n    3: " + std::string(70, ' ') + "\r\n";
    for (bool quiet : {false, true}) {
        for (bool apart : {false, true}) {
            Scratch scratch;
            scratch.write("a.LOG", log_text);
            scratch.write("a.SAV", log_text);
            RunOptions options;
            if (apart) {
                options.output = (scratch.root() / "report.txt").string();
                options.errors = (scratch.root() / "errors.txt").string();
            }
            std::vector<std::string> arguments = {"a.LOG"};
            if (quiet)
                arguments.insert(arguments.begin(), "-q");
            RunResult result = scratch.run(arguments, options);
            std::string out = apart ? read_file(scratch.root() / "report.txt") : result.out;
            std::string err = apart ? read_file(scratch.root() / "errors.txt") : result.err;
            std::string what = std::string(quiet ? "-q" : "") + (apart ? " apart" : "");
            EXPECT_EQ(result.status, 255) << what;
            EXPECT_EQ(scratch.read("a.LOG"), log_text) << what;
            EXPECT_EQ(scratch.read("a.SAV"), log_text) << what;
            EXPECT_EQ(out, console(shift_jis((quiet ? "" : report) +
                                             summary_on_disk(scratch.work() / "a.LOG", scratch.work() / "a.SAV",
                                                             log_text, filtered, 2, "a.LOG"))))
                << what;
            EXPECT_EQ(out.find(shift_jis("削除しました")), std::string::npos) << what;
            EXPECT_EQ(err, console(shift_jis("  a.SAVは既にあります。\r\n"
                                             "  a.LOGは変更していません。\r\n" +
                                             keep_backup_advice("a.SAV"))))
                << what;
            EXPECT_EQ(err.find(shift_jis("削除")), std::string::npos) << what << ": never advises deleting it";
            EXPECT_EQ(names_in(scratch.work()), (std::set<std::string>{"a.LOG", "a.SAV"})) << what;
        }
    }
}

TEST(Placing, input_named_like_its_own_backup_is_refused_before_filtering)
{
    for (const char* name : {"a.SAV", "SAV"}) {
        // SAV has no extension: its backup is SAV.SAV, a name of its own.
        Scratch scratch;
        scratch.write(name, log_text);
        RunResult result = scratch.run({name});
        if (std::string(name) == "SAV") {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(scratch.read("SAV.SAV"), log_text);
            continue;
        }
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, console(shift_jis("a.SAVはバックアップと同じ名前になるので処理できません。\r\n"
                                        "  拡張子を .SAV 以外に変えてから、もう一度実行して下さい。\r\n")));
        EXPECT_EQ(scratch.read("a.SAV"), log_text);
        EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"a.SAV"});
    }
}

TEST(Names, a_name_in_a_message_is_shown_as_the_console_can_show_it)
{
    // A UTF-8 name on a Shift_JIS console is converted, '?' for what
    // Shift_JIS lacks; a Shift_JIS name on a UTF-8 console is read as CP932.
    struct Case {
        std::string input;
        std::string backup;
        bool utf8_console;
        std::string shown;
        std::string backup_shown;
    };
    const Case cases[] = {
        {"日記.LOG", "日記.SAV", false, "\x93\xfa\x8b\x4c.LOG", "\x93\xfa\x8b\x4c.SAV"},
        {"한글.LOG", "한글.SAV", false, "??.LOG", "??.SAV"},
        {"\x93\xfa\x8b\x4c.LOG", "\x93\xfa\x8b\x4c.SAV", true, "日記.LOG", "日記.SAV"},
        {"日記.LOG", "日記.SAV", true, "日記.LOG", "日記.SAV"},
    };
    for (const Case& c : cases) {
        // TEKO.EXE takes its encoding from the console, never the locale,
        // and a name of raw Shift_JIS bytes exists only where names are bytes.
        if (windows_program && c.utf8_console)
            continue;
        Scratch scratch;
        scratch.write(c.input, log_text);
        scratch.write(c.backup, "older backup\r\n");
        RunResult result = scratch.run({c.input}, {.locale = c.utf8_console ? "C.UTF-8" : names_locale});
        EXPECT_EQ(result.status, 255);
        auto text = [&](const std::string& utf8) { return c.utf8_console ? utf8 : shift_jis(utf8); };
        EXPECT_EQ(result.out, console("    2: >next" + std::string(65, ' ') + "\r\n    3: " + std::string(70, ' ') + "\r\n" +
                                      text("\r\n  2 行が一致しましたが、") + c.shown + text("は置き換えていません。\r\n")))
            << c.input;
        EXPECT_EQ(result.err, console("  " + c.backup_shown + text("は既にあります。\r\n") + "  " + c.shown +
                                      text("は変更していません。\r\n") + "  " + c.backup_shown +
                                      text("には以前の元のテキストが入っています。残しておくために別の名前に変えてから、もう一度実行して下さい。\r\n  --backup=numbered を付けて実行すると、元のテキストを番号付きの名前（.~1~.SAV など）で残します。\r\n")))
            << c.input;
        EXPECT_EQ(scratch.read(c.input), log_text);
        EXPECT_EQ(scratch.read(c.backup), "older backup\r\n");
    }
}

TEST(Names, an_old_backup_in_another_case_is_kept_either_way)
{
    // On Windows a.sav is the backup name a.SAV itself, so the input stays;
    // where case counts they are two files and both survive.
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    scratch.write("a.sav", "older backup\r\n");
    RunResult result = scratch.run({"a.LOG"});
    EXPECT_EQ(scratch.read("a.sav"), "older backup\r\n");
    if (windows_program) {
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(scratch.read("a.LOG"), log_text);
    } else {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(scratch.read("a.SAV"), log_text);
        EXPECT_EQ(scratch.read("a.LOG"), filtered);
    }
}

TEST(Names, an_input_named_in_another_case_is_found_only_on_windows)
{
    Scratch scratch;
    scratch.write("a.log", log_text);
    RunResult result = scratch.run({"A.LOG"});
    if (windows_program) {
        // The filtered text takes the log's own name, which the system
        // finds in either case; the backup is named as typed.
        EXPECT_EQ(result.status, 0);
        std::set<std::string> names = names_in(scratch.work());
        ASSERT_EQ(names.size(), 2u);
        std::string placed = names.count("A.LOG") ? "A.LOG" : "a.log";
        EXPECT_EQ(scratch.read(placed), filtered);
        EXPECT_EQ(scratch.read("A.SAV"), log_text);
    } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, console(shift_jis("A.LOGはオープンできません（" + missing_file_reason + "）\r\n")));
        EXPECT_EQ(scratch.read("a.log"), log_text);
    }
}

TEST(WorkFile, a_log_named_teko_out_is_a_log_like_any_other)
{
    // By its name, through a symbolic link, and among several names.
    const std::vector<std::vector<std::string>> calls = {{"teko.out"}, {"link.LOG"}, {"teko.out", "a.LOG"}};
    for (const std::vector<std::string>& names : calls) {
        if (windows_program && names[0] == "link.LOG")
            continue;  // wine shows a host symbolic link as the file it names
        Scratch scratch;
        scratch.write("teko.out", log_text);
        scratch.write("a.LOG", log_text);
        fs::create_symlink("teko.out", scratch.work() / "link.LOG");
        RunResult result = scratch.run(names);
        EXPECT_EQ(result.status, 0) << names[0];
        EXPECT_EQ(scratch.read("teko.out"), filtered) << names[0];
        EXPECT_EQ(scratch.read("teko.SAV"), log_text) << names[0];
        EXPECT_EQ(fs::read_symlink(scratch.work() / "link.LOG"), "teko.out");
    }
}

TEST(WorkFile, a_users_teko_out_in_the_current_directory_is_untouched)
{
    // Whatever stands at teko.out: a file of the user's, the filtered text an
    // older TEKO left, a hard link to the log or to its old backup, a
    // directory, a link to a file elsewhere.
    enum class Kind { file, hard_link_to_log, hard_link_to_backup, directory, symbolic_link };
    for (Kind kind : {Kind::file, Kind::hard_link_to_log, Kind::hard_link_to_backup, Kind::directory, Kind::symbolic_link}) {
        if (windows_program && kind == Kind::symbolic_link)
            continue;
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        fs::path work_name = scratch.work() / "teko.out";
        std::ofstream(scratch.root() / "keep.txt", std::ios::binary) << "precious\n";
        switch (kind) {
        case Kind::file:
            scratch.write("teko.out", "precious\n");
            break;
        case Kind::hard_link_to_log:
            fs::create_hard_link(scratch.work() / "a.LOG", work_name);
            break;
        case Kind::hard_link_to_backup:
            scratch.write("b.SAV", "older backup\r\n");
            fs::create_hard_link(scratch.work() / "b.SAV", work_name);
            scratch.write("b.LOG", log_text);
            break;
        case Kind::directory:
            fs::create_directory(work_name);
            break;
        case Kind::symbolic_link:
            fs::create_symlink(scratch.root() / "keep.txt", work_name);
            break;
        }
        std::set<std::string> before = names_in(scratch.work());
        RunResult result = scratch.run({kind == Kind::hard_link_to_backup ? "b.LOG" : "a.LOG"});
        // b.SAV is taken, so b.LOG keeps its text; the others are cleaned.
        EXPECT_EQ(result.status, kind == Kind::hard_link_to_backup ? 255 : 0) << static_cast<int>(kind);
        std::set<std::string> after = names_in(scratch.work());
        after.erase(kind == Kind::hard_link_to_backup ? "b.SAV" : "a.SAV");
        before.erase(kind == Kind::hard_link_to_backup ? "b.SAV" : "a.SAV");
        EXPECT_EQ(after, before) << static_cast<int>(kind);
        if (kind == Kind::file) {
            EXPECT_EQ(scratch.read("teko.out"), "precious\n");
        }
        if (kind == Kind::hard_link_to_log) {
            EXPECT_EQ(scratch.read("teko.out"), log_text) << "the old file, now the backup";
        }
        if (kind == Kind::hard_link_to_backup) {
            EXPECT_EQ(scratch.read("teko.out"), "older backup\r\n");
        }
        EXPECT_EQ(read_file(scratch.root() / "keep.txt"), "precious\n");
    }
}

TEST(WorkFile, failed_write_keeps_the_input_and_removes_the_work_file)
{
    // No byte may be written; the limit is met once the kept text passes
    // 4 KiB, or mid-run after several blocks with much still to write; and
    // in a run that deletes nothing, where the work file would be thrown
    // away anyway.
    struct Case {
        long limit;
        int lines;
        const char* prompt;
    };
    const Case cases[] = {
        {0, 20000, ">next"},
        {4096, 20000, ">next"},
        {300000, 100000, ">next"},
        {4096, 20000, "no prompt"},
    };
    // Under wine the limit reaches TEKO.EXE as a Windows error of wine's
    // choosing, so the reason it names is not checked there.
    std::string reason = windows_program ? "" : "File too large";
    std::string message = console(shift_jis("削除後のテキストを書き込めません（" + reason + "）。\r\n  a.LOGは変更していません。\r\n"));
    for (const Case& c : cases) {
#if defined(TEKO_THREAD_SANITIZED)
        // ThreadSanitizer's runtime dies of the signal a limit of 0 sends,
        // which the program itself ignores.
        if (c.limit == 0)
            continue;
#endif
        Scratch scratch;
        std::string big;
        for (int i = 0; i < c.lines; ++i)
            big += "line " + std::to_string(i) + "\r\n" + c.prompt + "\r\n\r\n";
        scratch.write("a.LOG", big);
        RunResult result = scratch.run({"a.LOG"}, {.file_size_limit = c.limit});
        EXPECT_EQ(result.status, 1) << c.limit;
        if (windows_program) {
            std::size_t open = result.err.find(shift_jis("（"));
            std::size_t close = result.err.rfind(shift_jis("）"));
            ASSERT_TRUE(open != std::string::npos && close != std::string::npos && open < close) << result.err;
            result.err.erase(open + 2, close - open - 2);
        }
        EXPECT_EQ(result.err, message) << c.limit;
        EXPECT_EQ(result.out.find(console(shift_jis("行が一致し"))), std::string::npos) << c.limit << ": no summary";
        EXPECT_EQ(result.out.find(console(shift_jis("削除対象行"))), std::string::npos) << c.limit << ": no summary";
        EXPECT_TRUE(same_bytes(scratch.read("a.LOG"), big)) << c.limit;
        EXPECT_EQ(names_in(scratch.work()), std::set<std::string>{"a.LOG"}) << c.limit;
    }
}

TEST(WorkFile, cannot_be_made_where_the_log_lies_on_a_read_only_file_system)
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
    RunResult result = scratch.run({name});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, console(logs.path().string() + shift_jis("に作業ファイルを作れません（Read-only file system）。\r\n  ") +
                              name + shift_jis("は変更していません。\r\n")));
    EXPECT_EQ(read_file(logs.path() / "a.LOG"), log_text);
    EXPECT_TRUE(names_in(scratch.work()).empty());
}

// The disk fills up part way through a log large enough to be written by a
// thread of its own: the run fails at the end of its report, and the log
// stays as it was, alone.
// Under wine the small file system is a drive of its own, as a full USB
// stick would be.
TEST(WorkFile, a_file_system_that_fills_up_mid_log_leaves_the_log_as_it_was)
{
    Scratch scratch;
    MountedFileSystem logs(scratch, "logs");
    if (logs.path().empty())
        GTEST_SKIP() << "mounting a file system takes root";
    const char* prefix = std::getenv("WINEPREFIX");
    if (windows_program && prefix == nullptr)
        GTEST_SKIP() << "no WINEPREFIX: the wine prefix to map a drive in is unknown";
    fs::path letter = windows_program ? fs::path(prefix) / "dosdevices" / "u:" : fs::path();
    if (windows_program) {
        ASSERT_FALSE(fs::exists(fs::symlink_status(letter))) << "drive U: is taken in this prefix";
        fs::create_directory_symlink(logs.path(), letter);
    }
    // 40 MiB on a file system of 64: the work file meets its end.
    std::string large;
    const std::string line = std::string(98, 'k') + "\r\n";
    std::size_t lines = 0;
    for (; large.size() < 40 * 1024 * 1024; ++lines)
        large += line;
    large += log_text;
    std::ofstream(logs.path() / "a.LOG", std::ios::binary) << large;
    std::string name = windows_program ? "U:\\a.LOG" : (logs.path() / "a.LOG").string();
    RunResult result = scratch.run({name});
    if (windows_program)
        fs::remove(letter);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, console(std::to_string(lines + 2) + ": >next" + std::string(65, ' ') + "\r\n" +
                                  std::to_string(lines + 3) + ": " + std::string(70, ' ') + "\r\n"));
    EXPECT_EQ(result.err, console(shift_jis("削除後のテキストを書き込めません（" + disk_full_reason + "）。\r\n  ") + name +
                                  shift_jis("は変更していません。\r\n")));
    EXPECT_TRUE(same_bytes(read_file(logs.path() / "a.LOG"), large));
    EXPECT_EQ(names_in(logs.path()), std::set<std::string>{"a.LOG"});
}

TEST(Permissions, the_new_file_keeps_the_mode_of_the_input)
{
    for (unsigned mode : {0600u, 0444u, 0640u}) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        fs::permissions(scratch.work() / "a.LOG", static_cast<fs::perms>(mode));
        RunResult result = scratch.run({"a.LOG"}, {.umask = 0});
        EXPECT_EQ(result.status, 0);
        if (windows_program) {
            // Windows has no mode bits: what TEKO.EXE carries over is the
            // read-only attribute, which wine keeps as the absence of every
            // write bit.
            bool read_only = (mode & 0222u) == 0;
            EXPECT_EQ((mode_of(scratch.work() / "a.LOG") & 0222u) == 0, read_only) << std::oct << mode;
            EXPECT_EQ((mode_of(scratch.work() / "a.SAV") & 0222u) == 0, read_only) << std::oct << mode;
        } else {
            EXPECT_EQ(mode_of(scratch.work() / "a.LOG"), mode);
            EXPECT_EQ(mode_of(scratch.work() / "a.SAV"), mode);
        }
        EXPECT_EQ(scratch.read("a.LOG"), filtered);
    }
}

}  // namespace
}  // namespace teko::e2e
