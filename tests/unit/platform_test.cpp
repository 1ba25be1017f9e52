// The platform layer on the real file system: renames that never replace,
// one identity for every name of a file, only regular files read, the work
// file's permissions, on Windows a folder's access list asked whether files
// can be added; the console's encoding (from the locale's name, or on
// Windows the console's code page) and how names are shown on a Shift_JIS
// console.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#if defined(__linux__)
#include <sched.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#include <sddl.h>
#endif

#include "filter/file_names.h"
#include "test_support.h"

namespace teko {
namespace {

namespace fs = std::filesystem;

// Tests the platform layer with real files in a scratch directory, then its decisions about
// consoles, wildcards and processors with tables of plain values. A work file passes through fixed
// steps: the input is opened and its identity taken, the work file is created beside it, written
// and sealed, and then placed or discarded. After each outcome the tests compare both the contents
// and the list of names in the directory, so a leftover file shows. Tests that change the locale
// variables or the processor mask put the earlier state back.
class PlatformFiles : public testing::Test {
protected:
    void SetUp() override { directory = test::make_scratch_directory("teko-platform-"); }
    void TearDown() override
    {
        // Cleaning up must not throw, so errors are collected here and passed over.
        std::error_code ignored;
        // Some tests leave read-only files behind, and Windows can refuse to delete those; write
        // permission is added before the directory goes.
        for (const auto& entry : fs::directory_iterator(directory, ignored))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(directory, ignored);
    }

    std::string path(const std::string& name) const { return (directory / name).string(); }
    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(directory / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(directory / name, std::ios::binary);
        // A file that cannot be opened reads as an empty string, so a test that has to tell
        // missing from empty looks at the names too.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path directory;
};

TEST_F(PlatformFiles, every_name_of_a_file_has_its_identity_and_no_other_file_has)
{
    write("a.LOG", "a");
    write("b.LOG", "b");
    fs::create_hard_link(directory / "a.LOG", directory / "also-a.LOG");
    // One identity is taken from an open descriptor and the other from a path, so the two ways of
    // asking must agree as well as the two names.
    int fd = platform::open_regular_for_reading(path("a.LOG"));
    ASSERT_GE(fd, 0);
    platform::FileIdentity open_file, same, other;
    ASSERT_TRUE(platform::file_identity(fd, open_file));
    ASSERT_TRUE(platform::path_identity(path("also-a.LOG").c_str(), same));
    ASSERT_TRUE(platform::path_identity(path("b.LOG").c_str(), other));
    platform::close_file(fd);
    // Both parts are needed: a file's number is unique only within its device.
    EXPECT_TRUE(open_file.device == same.device && open_file.file == same.file);
    EXPECT_FALSE(open_file.device == other.device && open_file.file == other.file);
}

TEST_F(PlatformFiles, only_an_existing_regular_file_opens_for_reading)
{
    write("a.LOG", "x\n");
    fs::create_directory(directory / "folder");
    int fd = platform::open_regular_for_reading(path("a.LOG"));
    EXPECT_GE(fd, 0);
    char byte = 0;
    // The result is the number of bytes read; the file has two, but one is asked for.
    EXPECT_EQ(platform::read_some(fd, &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
    platform::close_file(fd);
    EXPECT_EQ(platform::open_regular_for_reading(path("missing.LOG")), -1);
    // Looked at right after the failed call, before another call can change errno.
    EXPECT_EQ(errno, ENOENT) << "the case-insensitive retry of the pattern file depends on it";
    // On POSIX a directory can be opened for reading, so it takes a check of the file's type to
    // refuse it.
    EXPECT_EQ(platform::open_regular_for_reading(path("folder")), -1);
#if defined(_WIN32)
    EXPECT_EQ(platform::open_regular_for_reading("NUL"), -1) << "a device is not a file";
#else
    EXPECT_EQ(platform::open_regular_for_reading("/dev/null"), -1) << "a device is not a file";
#endif
}

// The names in the scratch directory, sorted.
std::set<std::string> names_in(const fs::path& directory)
{
    // A directory is listed in no fixed order; the set makes the result comparable.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// A work file made beside `input` and written with `text`, the input held
// open as `model`.
struct WrittenWork {
    // -1 stands for no open file. The struct has no destructor, so nothing closes the descriptor
    // when it goes out of scope.
    int model = -1;
    // Taken before the work file is made and handed on to sealing and placing, which gives them
    // the input's earlier state to hold the present one against.
    platform::FileIdentity identity;
    platform::WorkFile work;
};

WrittenWork write_work_file(const std::string& input, const std::string& text)
{
    WrittenWork written;
    written.model = platform::open_regular_for_reading(input);
    // EXPECT is used in this function because the ASSERT macros return without a value, which a
    // function with a result does not allow.
    EXPECT_GE(written.model, 0);
    EXPECT_TRUE(platform::file_identity(written.model, written.identity));
    platform::CreateNotes notes;
    EXPECT_EQ(platform::create_work_file(input, written.model, written.work, notes), 0);
    EXPECT_TRUE(notes.owner_kept);
    EXPECT_EQ(platform::write_all(written.work.fd, text.data(), text.size()), 0);
    // Comes after the last write: from here on the tests only place the work file or discard it.
    EXPECT_EQ(platform::seal_work_file(written.work, written.identity), 0);
    return written;
}

TEST_F(PlatformFiles, a_work_file_lies_beside_its_input_under_no_name_anyone_knows)
{
    write("a.LOG", "input");
    WrittenWork written = write_work_file(path("a.LOG"), "kept\r\n");
    // Unnamed where the system allows, else one hidden name of its own.
    std::set<std::string> names = names_in(directory);
    // What is left after this is the work file's own name, or nothing where the file has none.
    names.erase("a.LOG");
    EXPECT_LE(names.size(), 1u);
    // rfind with position 0 looks only at the start of the name, so this is a test for a prefix.
    for (const std::string& name : names)
        EXPECT_EQ(name.rfind(".teko-", 0), 0u) << name;
    // Placing gives the input's old content the name a.SAV and the work file the name a.LOG.
    platform::PlaceResult result =
        platform::place_work_file(written.work, path("a.LOG"), path("a.SAV"), written.model, written.identity);
    EXPECT_EQ(result.step, platform::PlaceStep::placed) << result.error;
    EXPECT_EQ(read("a.LOG"), "kept\r\n");
    EXPECT_EQ(read("a.SAV"), "input");
    // The exact list also shows that the work file's hidden name is gone.
    EXPECT_EQ(names_in(directory), (std::set<std::string>{"a.LOG", "a.SAV"}));
}

TEST_F(PlatformFiles, a_read_only_work_file_is_written_and_still_discarded)
{
    // The input's mode, read-only here, is the work file's before any data;
    // the descriptor that made it still writes, and it can still go.
    write("a.LOG", "input");
    // Set before the work file is created, because its mode is taken over from the input.
    fs::permissions(directory / "a.LOG", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    WrittenWork written = write_work_file(path("a.LOG"), "kept\r\n");
    platform::close_file(written.model);
    EXPECT_EQ(platform::discard_work_file(written.work), 0);
    EXPECT_EQ(names_in(directory), std::set<std::string>{"a.LOG"});
    EXPECT_EQ(read("a.LOG"), "input");
}

TEST_F(PlatformFiles, placing_moves_nothing_when_the_backup_name_is_taken_or_the_input_changed)
{
    struct Case {
        const char* what;
        bool old_backup;
        bool append;
        platform::PlaceStep step;
    };
    // In the first case the backup name belongs to a different file, which must survive. In the
    // second the input grows from 5 to 14 bytes after the work file was sealed, so the new content
    // would be lost if the work file took its place.
    const Case cases[] = {
        {"an old backup", true, false, platform::PlaceStep::backup_taken},
        {"the input appended to", false, true, platform::PlaceStep::input_changed},
    };
    for (const Case& c : cases) {
        // Clears the old backup of the case before; removing a file that is not there is no error.
        fs::remove(directory / "a.SAV");
        write("a.LOG", "input");
        if (c.old_backup)
            write("a.SAV", "old backup");
        WrittenWork written = write_work_file(path("a.LOG"), "kept\r\n");
        std::string input = "input";
        // Has to happen after write_work_file, which takes the identity: an input changed earlier
        // would simply count as the input.
        if (c.append) {
            std::ofstream(directory / "a.LOG", std::ios::binary | std::ios::app) << " and more";
            input += " and more";
        }
        platform::PlaceResult result =
            platform::place_work_file(written.work, path("a.LOG"), path("a.SAV"), written.model, written.identity);
        EXPECT_EQ(result.step, c.step) << c.what;
        EXPECT_EQ(read("a.LOG"), input) << c.what;
        // "" stands for no backup here, as the old one is never empty.
        EXPECT_EQ(fs::exists(directory / "a.SAV") ? read("a.SAV") : "", c.old_backup ? "old backup" : "") << c.what;
        std::set<std::string> expected = {"a.LOG"};
        if (c.old_backup)
            expected.insert("a.SAV");
        // No hidden name is expected either, so a refused placing must leave nothing of the work
        // file behind.
        EXPECT_EQ(names_in(directory), expected) << c.what;
    }
}

TEST_F(PlatformFiles, a_backup_name_that_is_already_the_input_serves_as_its_backup)
{
    // What a run stopped right after making the backup leaves: a second name
    // of the input. The next run finishes the job.
    write("a.LOG", "input");
    // Unlike the old backup in the test above, this a.SAV is the same file as the input, so the
    // name does not count as taken.
    fs::create_hard_link(directory / "a.LOG", directory / "a.SAV");
    WrittenWork written = write_work_file(path("a.LOG"), "kept\r\n");
    platform::PlaceResult result =
        platform::place_work_file(written.work, path("a.LOG"), path("a.SAV"), written.model, written.identity);
    EXPECT_EQ(result.step, platform::PlaceStep::placed);
    EXPECT_EQ(read("a.LOG"), "kept\r\n");
    // The backup keeps the old content because a.LOG is given a new file; writing into the
    // existing one would change it under both names.
    EXPECT_EQ(read("a.SAV"), "input");
}

#if defined(_WIN32)
// Gives the folder `path` an access list of its own, in SDDL.
bool set_folder_access(const fs::path& path, const wchar_t* sddl)
{
    // Allocated by the conversion and released with LocalFree; when the conversion fails there is
    // nothing to release.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    // Only the access list is replaced; the owner and the rest of the folder's security stay.
    bool set = ::SetFileSecurityW(path.wstring().c_str(), DACL_SECURITY_INFORMATION, descriptor);
    ::LocalFree(descriptor);
    return set;
}

TEST_F(PlatformFiles, a_folder_is_writable_when_its_access_list_lets_this_user_add_files)
{
    // What the folder's attributes say does not matter; its access list does.
    fs::create_directory(directory / "open");
    fs::create_directory(directory / "read-only");
    fs::create_directory(directory / "attribute");
    write("a.LOG", "x");
    // The list grants everyone reading and executing but no adding of files. The P shuts out
    // entries inherited from the scratch directory, which could grant writing after all.
    ASSERT_TRUE(set_folder_access(directory / "read-only", L"D:P(A;OICI;FRFX;;;WD)"));
    ASSERT_TRUE(::SetFileAttributesW((directory / "attribute").wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(platform::check_directory_writable(path("open")), 0);
    EXPECT_EQ(platform::check_directory_writable(path("attribute")), 0);
    // The reason comes back as the result, with 0 for writable; errno is not consulted.
    EXPECT_EQ(platform::check_directory_writable(path("read-only")), EACCES);
    EXPECT_EQ(platform::check_directory_writable(path("a.LOG")), ENOTDIR);
    EXPECT_EQ(platform::check_directory_writable(path("missing")), ENOENT);
    // So that the scratch folder can be removed.
    set_folder_access(directory / "read-only", L"D:P(A;OICI;FA;;;WD)");
    ::SetFileAttributesW((directory / "attribute").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif

TEST(Platform, own_path_is_the_full_path_of_the_test_program)
{
    // The argument is empty, so the full path has to come from the system.
    fs::path own = platform::own_executable_path("");
    EXPECT_TRUE(own.is_absolute()) << own;
    // The stem leaves out ".exe" on Windows. The name is that of the test program itself, so the
    // test has to follow when the program is renamed.
    EXPECT_EQ(own.stem(), "teko_unit_tests");
}

TEST(ConsoleChoice, on_posix_the_locale_name_alone_decides_utf8)
{
    struct Case {
        const char* locale;
        bool utf8;
    };
    // The encoding is what stands between the dot and an "@", compared whole and without regard to
    // case. So "SJIS2" is no match, "sjis" without a dot names no encoding, and in "ja_JP.@sjis"
    // that part is empty. Whatever is not a Shift_JIS name gives UTF-8, "eucJP" included.
    const Case cases[] = {
        {"ja_JP.SJIS", false},      {"ja_JP.sjis", false},       {"ja_JP.Shift_JIS", false},
        {"ja_JP.shift-jis", false}, {"ja_JP.CP932", false},      {"ja_JP.MS932", false},
        {"ja_JP.Windows-31J", false}, {"ja_JP.PCK", false},      {"ja_JP.SJIS@modifier", false},
        {".sjis", false},           {"ja_JP.UTF-8", true},       {"C.UTF-8", true},
        {"ja_JP.utf8", true},       {"C", true},                 {"POSIX", true},
        {"ja_JP", true},            {"ja_JP.eucJP", true},       {"ja_JP.SJIS2", true},
        {"ja_JP.@sjis", true},      {"sjis", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::console_wants_utf8_for_locale(c.locale), c.utf8) << c.locale;
}

TEST(ConsoleChoice, on_windows_a_console_always_takes_utf8_and_redirected_output_follows_its_code_page)
{
    struct Case {
        bool is_console;
        // 0 when there is no console to ask; redirected output then counts as CP932, not UTF-8.
        unsigned code_page;
        bool utf8;
    };
    // A console is written as Unicode whatever its code page; redirected
    // output follows the console's code page, CP932 without a console.
    const Case cases[] = {{false, 0, false},  {false, 65001, true}, {false, 932, false}, {false, 437, false},
                          {true, 932, true},  {true, 65001, true},  {true, 437, true},   {true, 1252, true}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::console_wants_utf8_for(c.is_console, c.code_page), c.utf8)
            << c.is_console << " " << c.code_page;
}

TEST(ConsoleChoice, on_windows_a_key_is_waited_for_only_in_a_console_made_for_teko_alone)
{
    struct Case {
        // How many processes share the console; 1 means that teko is alone in it.
        unsigned processes;
        bool streams_on_console, has_window, window_visible;
        bool waits;
    };
    // All conditions must hold together: the first row meets them, and each of the next four
    // breaks just one.
    const Case cases[] = {
        {1, true, true, true, true},     // a drop onto TEKO.EXE, a double click
        {2, true, true, true, false},    // typed in cmd.exe: the console stays
        {1, false, true, true, false},   // output redirected
        {1, true, true, false, false},   // a hidden window: a scheduler, a pseudo console
        {1, true, false, false, false},  // no window of its own: the terminal that hosts it stays
        {0, false, false, false, false}, // no console at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::console_is_its_own_for(c.processes, c.streams_on_console, c.has_window, c.window_visible),
                  c.waits)
            << c.processes << c.streams_on_console << c.has_window << c.window_visible;
}

TEST(Wildcards, star_and_question_mark_match_as_cmd_does)
{
    // Names and patterns come in one case already; the Windows program folds
    // them as the file system does (WindowsNames below).
    struct Case {
        const wchar_t* name;
        const wchar_t* pattern;
        bool matches;
    };
    // A star may have to give way: in "ABCBC" against "A*BC" the first "BC" leaves text over, so
    // the star takes it and the second one matches. A final ".*" also fits a name without a dot,
    // as "NOTES" shows. A question mark needs exactly one character, so ".LOG" does not fit
    // "?.LOG".
    const Case cases[] = {
        {L"0416.LOG", L"*.LOG", true},  {L"X.LOGBAK", L"*.LOG", false}, {L"LOG", L"*.LOG", false},
        {L".LOG", L"*.LOG", true},      {L"A.LOG.LOG", L"*.LOG", true}, {L"A.LOG", L"?.LOG", true},
        {L"AB.LOG", L"?.LOG", false},   {L".LOG", L"?.LOG", false},     {L"ABCBC", L"A*BC", true},
        {L"ABCB", L"A*BC", false},      {L"A", L"A*", true},            {L"NOTES", L"*.*", true},
        {L"A.B", L"*.*", true},         {L"NOTES", L"N*.*", true},      {L"A.LOG", L"B*", false},
        {L"", L"*", true},              {L"", L"?", false},             {L"A", L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::wildcard_matches(c.name, c.pattern), c.matches);
}

#if defined(_WIN32)
TEST(WindowsNames, both_slashes_end_a_directory)
{
    // An extension is looked for only after the last slash of either kind: the dot in "BIN.D" is
    // left alone, and "NOTES" in "LOGS.D" gets ".SAV" added instead of losing part of its path.
    EXPECT_EQ(strip_extension("C:\\BIN\\TEKO.EXE"), "C:\\BIN\\TEKO");
    EXPECT_EQ(strip_extension("C:/BIN.D/TEKO"), "C:/BIN.D/TEKO");
    EXPECT_EQ(backup_name_for("..\\LOGS.D\\NOTES"), "..\\LOGS.D\\NOTES.SAV");
    // Names are UTF-8 inside the program: 表 is 0x95 0x5C in Shift_JIS, but
    // its UTF-8 bytes hold no '\'.
    EXPECT_EQ(backup_name_for("記録.表"), "記録.SAV");
}

TEST(WindowsNames, wildcards_match_the_long_name_only_ignoring_case)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // "X.LOGBAK" is the telling row: Windows' own search can also match a file's short name, whose
    // extension is cut to "LOG". The rows with "日" and "Ä" show that a question mark takes a whole
    // character, not a byte, and that case is ignored beyond ASCII.
    const Case cases[] = {
        {"0416.LOG", "*.LOG", true},      {"0416.log", "*.LOG", true},  {"X.LOGBAK", "*.LOG", false},
        {"LOG", "*.LOG", false},          {".LOG", "*.LOG", true},      {"a.LOG.LOG", "*.LOG", true},
        {"a.LOG", "?.LOG", true},         {"ab.LOG", "?.LOG", false},   {".LOG", "?.LOG", false},
        {"abcbc", "a*bc", true},          {"abcb", "a*bc", false},      {"a", "a*", true},
        {"NOTES", "*.*", true},           {"a.b", "*.*", true},         {"NOTES", "N*.*", true},
        {"日記.LOG", "日?.log", true},    {"ÄRGER.txt", "ä*.TXT", true}, {"a.LOG", "b*", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::file_name_matches(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}


#else

TEST(PosixConsole, the_first_set_of_lc_all_lc_ctype_and_lang_is_taken)
{
    struct Case {
        // nullptr stands for a variable that is not set, "" for one set to nothing; both are
        // passed over for the next one.
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        bool utf8;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, true},          {"", "", "ja_JP.SJIS", false},
        {"", "ja_JP.SJIS", "C.UTF-8", false},       {"C", "ja_JP.SJIS", "ja_JP.SJIS", true},
        {"ja_JP.PCK", "C.UTF-8", nullptr, false},   {nullptr, nullptr, "ja_JP.UTF-8", true},
    };
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    // Copies, because the pointer from getenv may no longer hold once setenv has changed the
    // variable.
    std::string saved[3];
    // Kept apart from the value, so that a variable that was unset is not put back as an empty
    // one.
    bool was_set[3];
    for (int i = 0; i < 3; ++i) {
        const char* value = std::getenv(names[i]);
        was_set[i] = value != nullptr;
        saved[i] = value ? value : "";
    }
    for (const Case& c : cases) {
        // In the same order as names, since both are read with the same index.
        const char* values[] = {c.lc_all, c.lc_ctype, c.lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        // The argument 1 is standard output. Only the locale counts here, so the result is the
        // same when the tests run with their output redirected.
        EXPECT_EQ(platform::console_wants_utf8(1), c.utf8)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
    }
    for (int i = 0; i < 3; ++i) {
        if (was_set[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}
TEST(PosixProcessors, a_cgroup_quota_gives_whole_processors_rounded_up)
{
    struct Case {
        // Quota and period: 150000 in 100000 is one and a half processors and gives 2, and half a
        // processor still gives 1.
        const char* cpu_max;
        unsigned processors;
    };
    // 0 means that no number can be taken from the text: "max" sets no limit, and an empty text, a
    // missing period, a period of 0 or something that is no number gives none.
    const Case cases[] = {
        {"max 100000\n", 0}, {"150000 100000\n", 2}, {"100000 100000\n", 1}, {"50000 100000", 1},
        {"800000 100000", 8}, {"", 0},                   {"100000", 0},          {"100000 0", 0},
        {"x 100000", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::processors_in_quota(c.cpu_max), c.processors) << c.cpu_max;
}

// Descriptors held count against the limit wherever they stand, also a
// hole left among them; the count stops at what is asked for.
TEST(PosixDescriptors, the_free_ones_are_the_limit_less_those_held)
{
    // The argument is the most that will be counted; a later call with 5 gives 5 although more are
    // free.
    std::size_t before = platform::free_descriptors(100000);
    int held[3];
    for (int& fd : held)
        fd = platform::duplicate(2);
    ASSERT_GE(held[2], 0);
    // The middle one goes, so the two still held have a gap between them, and the count must fall
    // by exactly two.
    platform::close_file(held[1]);
    std::size_t after = platform::free_descriptors(100000);
    platform::close_file(held[0]);
    platform::close_file(held[2]);
    EXPECT_EQ(after, before - 2);
    EXPECT_EQ(platform::free_descriptors(5), 5u);
    EXPECT_EQ(platform::free_descriptors(100000), before);
}

#if defined(__linux__)
// The processors the process may run on count, not those the machine has.
TEST(PosixProcessors, a_process_held_to_one_processor_can_use_one)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    unsigned allowed = static_cast<unsigned>(CPU_COUNT(&before));
    // Not compared for equality: the process may use fewer processors than its mask allows, for
    // one under a quota.
    EXPECT_GE(allowed, platform::usable_processors());
    EXPECT_GE(platform::usable_processors(), 1u);
    // The first processor the mask allows, as processor 0 may be closed to the process. The loop
    // ends because the mask just read holds at least one.
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    unsigned held = platform::usable_processors();
    // The mask is put back before the result is judged, so later tests run with all their
    // processors whatever comes out.
    sched_setaffinity(0, sizeof before, &before);
    EXPECT_EQ(held, 1u);
}
#endif
#endif

}  // namespace
}  // namespace teko
