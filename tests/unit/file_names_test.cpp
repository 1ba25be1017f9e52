// Where the pattern file and the backup are: the extension belongs to the
// file name, never to a directory above it.
#include "filter/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace teko {
namespace {

struct NameCase {
    const char* given;
    const char* stripped;
    const char* backup_name;
};

TEST(FileNames, extension_is_replaced_in_the_file_name_only)
{
    // Only the last dot of the file name starts the extension, so a.b.LOG keeps its .b. A name
    // that already ends in .SAV is its own backup name. An empty file name, alone or after a
    // slash, gives a bare .SAV.
    const NameCase cases[] = {
        {"0416.LOG", "0416", "0416.SAV"},
        {"0416.TXT", "0416", "0416.SAV"},
        {"NOTES", "NOTES", "NOTES.SAV"},
        {"/usr/local/bin/teko", "/usr/local/bin/teko", "/usr/local/bin/teko.SAV"},
        {"/home/u/.local/bin/teko", "/home/u/.local/bin/teko", "/home/u/.local/bin/teko.SAV"},
        {"../logs.d/NOTES", "../logs.d/NOTES", "../logs.d/NOTES.SAV"},
        {"../logs.d/a.b.LOG", "../logs.d/a.b", "../logs.d/a.b.SAV"},
        {"0416.SAV", "0416", "0416.SAV"},
        {"", "", ".SAV"},
        {"dir/", "dir/", "dir/.SAV"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(strip_extension(c.given), c.stripped) << c.given;
        EXPECT_EQ(backup_name_for(c.given), c.backup_name) << c.given;
    }
}

TEST(FileNames, leading_dots_of_a_backup_name_are_kept)
{
    // A hidden file's leading dots are its name, not an extension's start.
    const std::pair<const char*, const char*> cases[] = {
        {".hidden", ".hidden.SAV"},
        {"..a", "..a.SAV"},
        {"...", "....SAV"},
        {".x.LOG", ".x.SAV"},
        {"logs/.y", "logs/.y.SAV"},
        {"../.old/.z.txt", "../.old/.z.SAV"},
        {"a.b.c", "a.b.SAV"},
        {"a.", "a.SAV"},
    };
    // With the leading dots set aside, the last dot left starts the extension: .x.LOG loses .LOG
    // only, a name made wholly of dots loses nothing, and a. loses its bare dot.
    for (const auto& [input, backup] : cases)
        EXPECT_EQ(backup_name_for(input), backup) << input;
}

TEST(FileNames, long_names_are_never_cut)
{
    // The name is 505 characters long and is only handled as text; no file is made.
    std::string directory(300, 'd');
    std::string name = directory + "/" + std::string(200, 'n') + ".LOG";
    EXPECT_EQ(backup_name_for(name), directory + "/" + std::string(200, 'n') + ".SAV");
}

TEST(FileNames, numbered_backups_count_without_bound_and_only_their_own_series)
{
    EXPECT_EQ(numbered_backup_name("logs/x.SAV", "12"), "logs/x.~12~.SAV");
    // An empty result means that the entry is not of the series of x.SAV. A leading zero is
    // refused, so each number has a single spelling.
    const std::pair<const char*, const char*> numbers[] = {
        {"x.~1~.SAV", "1"},     {"x.~12~.SAV", "12"}, {"x.~01~.SAV", ""},  {"x.~~.SAV", ""},
        {"x.~1a~.SAV", ""},     {"x.SAV", ""},        {"x.~1~.LOG", ""},   {"xx.~1~.SAV", ""},
        {"y.~1~.SAV", ""},      {"x.~1~.SAV~", ""},   {"x.~-1~.SAV", ""},
        {"x.~99999999999999999999999~.SAV", "99999999999999999999999"},
    };
    for (const auto& [entry, number] : numbers)
        EXPECT_EQ(backup_number(entry, "x.SAV"), number) << entry;
    // Numbers stay decimal text, so the carry runs through the digits and may add one: 199 gives
    // 200, and the largest 64-bit value still has a successor. An empty number counts as none yet,
    // so 1 follows it.
    const std::pair<const char*, const char*> after[] = {
        {"", "1"}, {"1", "2"}, {"9", "10"}, {"199", "200"}, {"18446744073709551615", "18446744073709551616"},
    };
    for (const auto& [number, next] : after)
        EXPECT_EQ(number_after(number), next) << number;
    // The comparison is by value and strict: 10 is above 9, though as plain text it would sort
    // before it.
    EXPECT_TRUE(number_above("10", "9"));
    EXPECT_TRUE(number_above("1", ""));
    EXPECT_FALSE(number_above("", ""));
    EXPECT_FALSE(number_above("19", "20"));
    // The new number follows the larger of the one in the second name and the third argument: 9
    // and 7 give 10, 9 and 12 give 13. x.SAV itself carries no number, so there the third argument
    // decides alone.
    EXPECT_EQ(next_backup_in_series("d/x.SAV", "d/x.SAV", ""), "d/x.~1~.SAV");
    EXPECT_EQ(next_backup_in_series("d/x.SAV", "d/x.SAV", "7"), "d/x.~8~.SAV");
    EXPECT_EQ(next_backup_in_series("d/x.SAV", "d/x.~9~.SAV", "7"), "d/x.~10~.SAV");
    EXPECT_EQ(next_backup_in_series("d/x.SAV", "d/x.~9~.SAV", "12"), "d/x.~13~.SAV");
    // A log named like a numbered backup has a series of its own.
    EXPECT_EQ(next_backup_in_series("x.~1~.SAV", "x.~1~.SAV", ""), "x.~1~.~1~.SAV");
}

}  // namespace
}  // namespace teko
