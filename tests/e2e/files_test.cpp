// What a run leaves on disk: backup names, refusals that protect the input,
// failed placings, failed writes and the permissions of the new file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

namespace teko::e2e {
namespace {

const std::string log_text = "first\r\n>next\r\n\r\nlast\r\n";
const std::string filtered = "first\r\nlast\r\n";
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

TEST(Placing, existing_backup_is_never_replaced)
{
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    scratch.write("a.SAV", "older backup\r\n");
    RunResult result = scratch.run({"a.LOG"});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.out, console("    2: >next" + std::string(65, ' ') + "\r\n    3: " + std::string(70, ' ') + "\r\n" +
                              shift_jis(count_2 + "  a.SAVは既にあります。\r\n"
                                                  "  a.LOGは変更していません。削除後のテキストは teko.out にあります。\r\n")));
    EXPECT_EQ(scratch.read("a.LOG"), log_text);
    EXPECT_EQ(scratch.read("a.SAV"), "older backup\r\n");
    EXPECT_EQ(scratch.read("teko.out"), filtered);
}

TEST(Placing, input_named_like_its_own_backup_stays)
{
    Scratch scratch;
    scratch.write("a.SAV", log_text);
    RunResult result = scratch.run({"a.SAV"});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(scratch.read("a.SAV"), log_text);
    EXPECT_EQ(scratch.read("teko.out"), filtered);
}

TEST(Placing, input_on_another_file_system_returns_to_its_name)
{
    Scratch scratch;
    ForeignFile input(scratch, "a.LOG", log_text);
    if (input.path().empty())
        GTEST_SKIP() << "no second file system (/dev/shm) apart from the scratch directory";
    RunResult result = scratch.run({input.path().string()});
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(read_file(input.path()), log_text);
    EXPECT_FALSE(fs::exists(input.backup()));
    EXPECT_EQ(scratch.read("teko.out"), filtered);
    // Why, and what to do: the reason the system gave, and where to run.
    std::string reason = windows_program ? "" : "（Invalid cross-device link）";
    EXPECT_NE(result.out.find(console(shift_jis(" に改名できません" + reason))), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(console(shift_jis("  TEKO はログのあるディレクトリで実行して下さい。\r\n"))), std::string::npos);
    EXPECT_NE(result.out.find(console(shift_jis("は変更していません。"))), std::string::npos);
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
                                      text(count_2) + "  " + c.backup_shown + text("は既にあります。\r\n") + "  " +
                                      c.shown + text("は変更していません。削除後のテキストは teko.out にあります。\r\n")))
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
        EXPECT_EQ(scratch.read("teko.out"), filtered);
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
        // The new names take the case the user typed.
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(scratch.read("A.LOG"), filtered);
        EXPECT_EQ(scratch.read("A.SAV"), log_text);
    } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, console(shift_jis("A.LOGはオープンできません（No such file or directory）\r\n")));
        EXPECT_EQ(scratch.read("a.log"), log_text);
    }
}

TEST(WorkFile, input_that_is_the_work_file_is_refused_untouched)
{
    const std::vector<std::string> names = {"teko.out", "./teko.out", "../work/teko.out", "link.LOG", "hard.LOG"};
    for (const std::string& name : names) {
        Scratch scratch;
        scratch.write("teko.out", log_text);
        fs::create_symlink("teko.out", scratch.work() / "link.LOG");
        fs::create_hard_link(scratch.work() / "teko.out", scratch.work() / "hard.LOG");
        RunResult result = scratch.run({name});
        EXPECT_EQ(result.status, 1) << name;
        // A symbolic link is taken for the file it leads to, and named so.
        std::string shown = name == "link.LOG" && !windows_program ? fs::canonical(scratch.work() / "teko.out").string() : name;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, console(shown + shift_jis("は作業ファイル teko.out と同じファイルなので処理できません\r\n")));
        EXPECT_EQ(scratch.read("teko.out"), log_text) << name;
        EXPECT_FALSE(scratch.exists("link.SAV") || scratch.exists("hard.SAV") || scratch.exists("teko.SAV"));
    }
}

TEST(WorkFile, an_existing_one_is_removed_as_a_name_and_never_written_into)
{
    // Whatever stands at teko.out (a hard link to the old backup or to a
    // file of the user's, a symbolic link, a file someone still has open),
    // only the name goes: the work file is always a new file.
    struct Case {
        const char* name;
        bool link_to_backup;
        bool hard_link;
        int status;
    };
    const Case cases[] = {
        {"hard link to the old backup", true, true, 255},
        {"hard link to another file", false, true, 0},
        {"symbolic link to another file", false, false, 0},
    };
    for (const Case& c : cases) {
        if (windows_program && !c.hard_link)
            continue;  // wine shows a host symbolic link as the file it names
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        fs::path target = c.link_to_backup ? scratch.work() / "a.SAV" : scratch.root() / "keep.txt";
        std::ofstream(target, std::ios::binary) << "precious\n";
        if (c.hard_link)
            fs::create_hard_link(target, scratch.work() / "teko.out");
        else
            fs::create_symlink(target, scratch.work() / "teko.out");
        RunResult result = scratch.run({"a.LOG"});
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(read_file(target), "precious\n") << c.name;
        EXPECT_EQ(scratch.read(c.status == 0 ? "a.LOG" : "teko.out"), filtered) << c.name;
        EXPECT_EQ(scratch.read(c.status == 0 ? "a.SAV" : "a.LOG"), log_text) << c.name;
    }
}

TEST(WorkFile, a_descriptor_opened_on_an_old_one_never_sees_the_new_text)
{
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    fs::permissions(scratch.work() / "a.LOG", fs::perms::owner_read | fs::perms::owner_write);
    scratch.write("teko.out", "left open to all\n");
    std::ifstream earlier(scratch.work() / "teko.out", std::ios::binary);
    RunResult result = scratch.run({"a.LOG"});
    EXPECT_EQ(result.status, 0);
    std::string seen((std::istreambuf_iterator<char>(earlier)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "left open to all\n");
    EXPECT_EQ(scratch.read("a.LOG"), filtered);
}

TEST(WorkFile, one_that_cannot_be_removed_is_an_open_failure)
{
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    fs::create_directory(scratch.work() / "teko.out");
    RunResult result = scratch.run({"a.LOG"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, console(shift_jis("teko.outはオープンできません\r\n")));
    EXPECT_EQ(scratch.read("a.LOG"), log_text);
    EXPECT_FALSE(scratch.exists("a.SAV"));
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
    std::string message = console(shift_jis("teko.outに書き込めません（" + reason + "）。ファイルは変更していません\r\n"));
    for (const Case& c : cases) {
        Scratch scratch;
        std::string big;
        for (int i = 0; i < c.lines; ++i)
            big += "line " + std::to_string(i) + "\r\n" + c.prompt + "\r\n\r\n";
        scratch.write("a.LOG", big);
        RunResult result = scratch.run({"a.LOG"}, {.file_size_limit = c.limit});
        EXPECT_EQ(result.status, 1) << c.limit;
        if (windows_program) {
            std::size_t open = result.err.find(console(shift_jis("（")));
            std::size_t close = result.err.rfind(console(shift_jis("）")));
            ASSERT_TRUE(open != std::string::npos && close != std::string::npos && open < close) << result.err;
            result.err.erase(open + 2, close - open - 2);
        }
        EXPECT_EQ(result.err, console(message)) << c.limit;
        EXPECT_EQ(result.out.find(console(shift_jis("削除"))), std::string::npos) << c.limit << ": no summary";
        EXPECT_EQ(scratch.read("a.LOG"), big) << c.limit;
        EXPECT_FALSE(scratch.exists("teko.out")) << c.limit;
        EXPECT_FALSE(scratch.exists("a.SAV")) << c.limit;
    }
}

TEST(WorkFile, cannot_be_created_in_a_read_only_directory)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories";
    Scratch scratch;
    scratch.write("a.LOG", log_text);
    fs::permissions(scratch.work(), fs::perms::owner_read | fs::perms::owner_exec);
    RunResult result = scratch.run({"a.LOG"});
    fs::permissions(scratch.work(), fs::perms::owner_all);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, console(shift_jis("teko.outはオープンできません\r\n")));
    EXPECT_EQ(scratch.read("a.LOG"), log_text);
}

TEST(Permissions, the_new_file_keeps_the_mode_of_the_input)
{
    for (unsigned mode : {0600u, 0444u, 0640u}) {
        Scratch scratch;
        scratch.write("a.LOG", log_text);
        fs::permissions(scratch.work() / "a.LOG", static_cast<fs::perms>(mode));
        scratch.write("teko.out", "left by an earlier run\n");
        fs::permissions(scratch.work() / "teko.out", fs::perms::all);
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
