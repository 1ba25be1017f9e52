// Where the pattern file and the backup are: the extension belongs to the
// file name, never to a directory above it.
#include "filter/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace teko {
namespace {

// Runs tables of path strings through pattern_path_for and backup_name_for and compares the
// results as text, so no file has to exist. The first table gives both functions the same inputs,
// the second tries awkwardly placed dots in backup names, and the last test builds a path of 505
// bytes.
struct NameCase {
    const char* given;
    const char* pattern_path;
    const char* backup_name;
};

TEST(FileNames, extension_is_replaced_in_the_file_name_only)
{
    // The extension starts at the last dot after the last slash: ../logs.d/a.b.LOG loses .LOG and
    // keeps logs.d whole. An empty file name still gets the suffix, so dir/ gives dir/.cfg.
    const NameCase cases[] = {
        {"0416.LOG", "0416.cfg", "0416.SAV"},
        {"0416.TXT", "0416.cfg", "0416.SAV"},
        {"NOTES", "NOTES.cfg", "NOTES.SAV"},
        {"/usr/local/bin/teko", "/usr/local/bin/teko.cfg", "/usr/local/bin/teko.SAV"},
        {"/home/u/.local/bin/teko", "/home/u/.local/bin/teko.cfg", "/home/u/.local/bin/teko.SAV"},
        {"../logs.d/NOTES", "../logs.d/NOTES.cfg", "../logs.d/NOTES.SAV"},
        {"../logs.d/a.b.LOG", "../logs.d/a.b.cfg", "../logs.d/a.b.SAV"},
        {"0416.SAV", "0416.cfg", "0416.SAV"},
        {"", ".cfg", ".SAV"},
        {"dir/", "dir/.cfg", "dir/.SAV"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(pattern_path_for(c.given), c.pattern_path) << c.given;
        EXPECT_EQ(backup_name_for(c.given), c.backup_name) << c.given;
    }
}

// A dot starts an extension once something other than a dot precedes it: "..." becomes "....SAV",
// but .x.LOG loses .LOG.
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
    for (const auto& [input, backup] : cases)
        EXPECT_EQ(backup_name_for(input), backup) << input;
}

TEST(FileNames, long_names_are_never_cut)
{
    std::string directory(300, 'd');
    std::string name = directory + "/" + std::string(200, 'n') + ".LOG";
    EXPECT_EQ(backup_name_for(name), directory + "/" + std::string(200, 'n') + ".SAV");
}

}  // namespace
}  // namespace teko
