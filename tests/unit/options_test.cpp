// The command line read the GNU way: bundles, options among names, "--",
// "-" as a name, and the option named in each kind of usage error.
#include "driver/options.h"
#include "driver/windows_switches.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace teko {
namespace {

// Runs tables of command lines through parse_options and read_windows_switches, and single words
// through read_control_word, and compares what comes back. A row holds the arguments without the
// program's name; the loop puts a name in front, because the readers take the first element for
// it. A row that ends in an error or in help is compared for that result alone, so its other
// values have no effect. What only the Windows build does is compiled only there, while the
// translation of its switches is tested on other systems too.
struct OptionsCase {
    std::vector<std::string> arguments;  // after the program's name
    bool dry_run, quiet;
    // An empty string is not the same as nullptr here: the row with "--patterns" and "" expects an
    // option that is present and holds an empty name.
    const char* pattern_file;            // nullptr for none
    std::vector<std::string> names;
    // A long option is named without its value: "--no-such=1" is refused as "--no-such". From a
    // bundle only the letter at fault is named, so "-qx" gives "-x".
    const char* refused;                 // the option a usage error names, "" for none
};

TEST(Options, read_the_gnu_way)
{
    // A letter that takes a file ends its bundle: in "-fp.cfg" the rest is the file, in "-qf" the
    // next argument is. "--dry" is enough for "--dry-run". Only the first "--" ends the options,
    // so of "--", "-n", "--", "-" the last three are names.
    const OptionsCase cases[] = {
        {{"a.LOG"}, false, false, nullptr, {"a.LOG"}, ""},
        {{"-nq", "a.LOG"}, true, true, nullptr, {"a.LOG"}, ""},
        {{"a.LOG", "-n", "b.LOG"}, true, false, nullptr, {"a.LOG", "b.LOG"}, ""},
        {{"-fp.cfg", "a.LOG"}, false, false, "p.cfg", {"a.LOG"}, ""},
        {{"-qf", "p.cfg", "a.LOG"}, false, true, "p.cfg", {"a.LOG"}, ""},
        {{"--patterns=p.cfg", "--dry-run", "a.LOG"}, true, false, "p.cfg", {"a.LOG"}, ""},
        {{"--patterns", "", "a.LOG"}, false, false, "", {"a.LOG"}, ""},
        {{"--dry", "a.LOG"}, true, false, nullptr, {"a.LOG"}, ""},
        {{"--", "-n", "--", "-"}, false, false, nullptr, {"-n", "--", "-"}, ""},
        {{"-q", "--", "-x.LOG"}, false, true, nullptr, {"-x.LOG"}, ""},
        {{"-"}, false, false, nullptr, {"-"}, ""},
        {{"-x", "a.LOG"}, false, false, nullptr, {}, "-x"},
        {{"-qx"}, false, true, nullptr, {}, "-x"},
        {{"--quiet", "-xq"}, false, true, nullptr, {}, "-x"},
        {{"a.LOG", "--no-such=1"}, false, false, nullptr, {}, "--no-such"},
        {{"a.LOG", "-f"}, false, false, nullptr, {}, "-f"},
        {{"a.LOG", "--patterns"}, false, false, nullptr, {}, "--patterns"},
        {{"--quiet=yes"}, false, false, nullptr, {}, "--quiet"},
        {{"a.LOG", "--check=yes"}, false, false, nullptr, {}, "--check"},
    };
    for (const OptionsCase& c : cases) {
        std::vector<std::string> arguments = {"teko"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        CallOptions options = parse_options(arguments);
        std::string shown = testing::PrintToString(c.arguments);
        // Joining the three fields also checks that no second one is filled: an unknown "-x" alone
        // gives "-x", but with a missing argument for "-f" it would give "-x-f" and match no row.
        std::string refused = options.unknown_option + options.missing_argument + options.unexpected_argument;
        EXPECT_EQ(refused, c.refused) << shown;
        // After a usage error nothing is asked of the other fields, so whether "-q" in "-qx" still
        // took effect is left open.
        if (*c.refused != '\0')
            continue;
        EXPECT_EQ(options.dry_run, c.dry_run) << shown;
        EXPECT_EQ(options.quiet, c.quiet) << shown;
        EXPECT_EQ(options.pattern_file.has_value(), c.pattern_file != nullptr) << shown;
        // EXPECT_EQ lets the test run on after a failure, so the option is tested again here
        // before it is dereferenced.
        if (c.pattern_file != nullptr && options.pattern_file) {
            EXPECT_EQ(*options.pattern_file, c.pattern_file) << shown;
        }
        EXPECT_EQ(options.names, c.names) << shown;
    }
}

TEST(Options, help_and_version_stop_the_reading)
{
    // The "-x" after the help option would be an unknown option if it were reached; a name before
    // the option does not keep it from being read.
    EXPECT_TRUE(parse_options({"teko", "a.LOG", "-h", "-x"}).help);
    EXPECT_TRUE(parse_options({"teko", "--version", "-x"}).version);
    // After "--" the same "-h" is a name and asks for nothing.
    EXPECT_FALSE(parse_options({"teko", "--", "-h"}).help);
#if defined(_WIN32)
    EXPECT_TRUE(parse_options({"TEKO", "a.LOG", "/?"}).help);
    EXPECT_TRUE(parse_options({"TEKO", "-?"}).help);
    EXPECT_FALSE(parse_options({"TEKO", "--", "/?"}).help);
#endif
}

TEST(Options, standard_input_is_only_a_name_alone)
{
    // One name is given here: "-n" is an option and does not count as company for "-". A second
    // name does, even when it is another "-".
    EXPECT_FALSE(is_usage_error(parse_options({"teko", "-n", "-"})));
    EXPECT_TRUE(parse_options({"teko", "-", "a.LOG"}).standard_input_among_names);
    EXPECT_TRUE(parse_options({"teko", "-", "-"}).standard_input_among_names);
}

// The Windows switches, read on every host: what each comes to, and which
// arguments are never switches.
TEST(WindowsSwitches, become_their_dash_forms_or_are_refused)
{
    struct Case {
        std::vector<std::string> arguments;  // after the program's name
        // The whole list expected after the translation. Rows that expect help or an error leave
        // it empty, and it is not compared for them.
        std::vector<std::string> read;       // after the program's name
        bool help;
        // The switch as it was typed and in full: "/nq" is refused whole, since slash switches do
        // not bundle as "-nq" does.
        const char* unknown;
        const char* missing;
    };
    // A switch with a colon becomes two arguments: "/F:p.cfg" gives "-f" and "p.cfg". Whether the
    // next argument is a file depends on the dash option before it: "-qf" still needs one, so "/x"
    // stays, while "-fq" already has the file "q", so "/n" becomes "-n". The first argument that
    // settles the matter wins: "/x" before "/?" is an error, "/?" before "/x" is help.
    const Case cases[] = {
        {{"/n", "a.LOG"}, {"-n", "a.LOG"}, false, "", ""},
        {{"a.LOG", "/N", "/q", "/Q", "/v", "/V", "/C"}, {"a.LOG", "-n", "-q", "-q", "-V", "-V", "-c"}, false, "", ""},
        {{"/f", "p.cfg", "a.LOG"}, {"-f", "p.cfg", "a.LOG"}, false, "", ""},
        {{"/F:p.cfg", "a.LOG"}, {"-f", "p.cfg", "a.LOG"}, false, "", ""},
        {{"/f:-p.cfg"}, {"-f", "-p.cfg"}, false, "", ""},
        // The file an option takes is never a switch, nor what follows "--".
        {{"/f", "/n", "a.LOG"}, {"-f", "/n", "a.LOG"}, false, "", ""},
        {{"-f", "/x"}, {"-f", "/x"}, false, "", ""},
        {{"-qf", "/x"}, {"-qf", "/x"}, false, "", ""},
        {{"--pat", "/x"}, {"--pat", "/x"}, false, "", ""},
        {{"-fq", "/n"}, {"-fq", "-n"}, false, "", ""},
        {{"--patterns=/x", "/n"}, {"--patterns=/x", "-n"}, false, "", ""},
        {{"--", "/n", "/x", "\\?"}, {"--", "/n", "/x", "\\?"}, false, "", ""},
        {{"-n", "--", "/?"}, {"-n", "--", "/?"}, false, "", ""},
        // One slash and a letter or '?': other names stay names.
        {{"//server/share/a.LOG", "/1.LOG", "/", "\\n", "C:/a.LOG"},
         {"//server/share/a.LOG", "/1.LOG", "/", "\\n", "C:/a.LOG"}, false, "", ""},
        {{"a.LOG", "/?", "/x"}, {}, true, "", ""},
        {{"/h"}, {}, true, "", ""},
        {{"/H"}, {}, true, "", ""},
        {{"\\?"}, {}, true, "", ""},
        {{"-?"}, {}, true, "", ""},
        {{"/x", "a.LOG"}, {}, false, "/x", ""},
        {{"a.LOG", "/nq"}, {}, false, "/nq", ""},
        {{"/dry-run"}, {}, false, "/dry-run", ""},
        {{"/fx.cfg", "a.LOG"}, {}, false, "/fx.cfg", ""},
        {{"/x?"}, {}, false, "/x?", ""},
        {{"/n", "/x", "/?"}, {}, false, "/x", ""},
        {{"a.LOG", "/f"}, {}, false, "", "/f"},
        {{"/f:", "a.LOG"}, {}, false, "", "/f:"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"TEKO"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        WindowsSwitches read = read_windows_switches(arguments);
        std::string shown = testing::PrintToString(c.arguments);
        EXPECT_EQ(read.help, c.help) << shown;
        EXPECT_EQ(read.unknown, c.unknown) << shown;
        EXPECT_EQ(read.missing, c.missing) << shown;
        if (c.help || *c.unknown != '\0' || *c.missing != '\0')
            continue;
        // The program's name must come through untouched at the front, because the translated list
        // keeps the shape that parse_options takes.
        std::vector<std::string> expected = {"TEKO"};
        expected.insert(expected.end(), c.read.begin(), c.read.end());
        EXPECT_EQ(read.arguments, expected) << shown;
    }
}

#if defined(_WIN32)
TEST(WindowsSwitches, are_options_of_the_windows_build)
{
    // On Windows parse_options reads slash switches itself, so "/N" and "/f:p.cfg" go in
    // untranslated here.
    CallOptions options = parse_options({"TEKO", "a.LOG", "/N", "/q", "/f:p.cfg", "b.LOG"});
    EXPECT_TRUE(options.dry_run && options.quiet);
    EXPECT_EQ(options.pattern_file.value_or(""), "p.cfg");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
    // a list of one name needs none.
    EXPECT_EQ(options.names, (std::vector<std::string>{"a.LOG", "b.LOG"}));
    EXPECT_TRUE(parse_options({"TEKO", "/v"}).version);
    EXPECT_EQ(parse_options({"TEKO", "/nq", "a.LOG"}).unknown_option, "/nq");
    EXPECT_EQ(parse_options({"TEKO", "-x"}).unknown_option, "-x");
    EXPECT_EQ(parse_options({"TEKO", "--", "/n"}).names, std::vector<std::string>{"/n"});
}
#endif

TEST(Options, are_read_wherever_they_stand_also_under_posixly_correct)
{
    // POSIXLY_CORRECT makes getopt stop at the first name, which would take
    // the options after it for names.
#if defined(_WIN32)
    ::_putenv_s("POSIXLY_CORRECT", "1");
#else
    ::setenv("POSIXLY_CORRECT", "1", 1);
#endif
    // Both command lines are read while the variable is set and are judged only after it is
    // cleared, so a failed expectation cannot leave it set for later tests.
    CallOptions after_name = parse_options({"teko", "a.LOG", "-nq", "b.LOG", "-fp.cfg", "--", "-n"});
    CallOptions unknown = parse_options({"teko", "a.LOG", "-x"});
#if defined(_WIN32)
    ::_putenv_s("POSIXLY_CORRECT", "");
#else
    ::unsetenv("POSIXLY_CORRECT");
#endif
    EXPECT_TRUE(after_name.dry_run);
    EXPECT_TRUE(after_name.quiet);
    EXPECT_EQ(after_name.pattern_file.value_or(""), "p.cfg");
    EXPECT_EQ(after_name.names, (std::vector<std::string>{"a.LOG", "b.LOG", "-n"}));
    EXPECT_EQ(unknown.unknown_option, "-x");
}

TEST(Options, a_backup_control_is_a_word_or_its_abbreviation_as_gnu_tools_read_it)
{
    // An abbreviation must settle the control, not the word. "ne" can only be "never" and "ni"
    // only "nil", while "n" also begins "numbered" and "none" and so is invalid. Case counts, and
    // a longer word such as "simpler" is not cut down to one that fits.
    const std::pair<const char*, ControlWord> words[] = {
        {"simple", ControlWord::simple},       {"never", ControlWord::simple},      {"s", ControlWord::simple},
        {"ne", ControlWord::simple},           {"numbered", ControlWord::numbered}, {"t", ControlWord::numbered},
        {"nu", ControlWord::numbered},         {"existing", ControlWord::existing}, {"nil", ControlWord::existing},
        {"e", ControlWord::existing},          {"ni", ControlWord::existing},       {"none", ControlWord::no_backups},
        {"off", ControlWord::no_backups},      {"o", ControlWord::no_backups},      {"no", ControlWord::no_backups},
        // Two controls begin so, or none does.
        {"n", ControlWord::invalid},           {"", ControlWord::invalid},          {"simpler", ControlWord::invalid},
        {"Numbered", ControlWord::invalid},
    };
    for (const auto& [word, control] : words)
        EXPECT_EQ(read_control_word(word), control) << word;
}

TEST(Options, b_alone_takes_version_control_or_existing_and_a_value_wins_over_it)
{
    struct Case {
        std::vector<std::string> arguments;
        // Handed to parse_options as its second argument, so the test does not depend on the
        // environment it runs in.
        const char* version_control;
        BackupControl backup;
        const char* invalid;
    };
    // Without a backup option the control stays simple, even with "numbered" at hand. An empty
    // value, as in "--backup=", counts as no value. The last option decides: after
    // "--back=numbered" a plain "-b" goes back to the given "simple". A bad word matters only when
    // it is used: "bogus" is refused for "-b" but passed over for "--backup=numbered".
    const Case cases[] = {
        {{"a.LOG"}, "numbered", BackupControl::simple, ""},
        {{"-b", "a.LOG"}, "", BackupControl::existing, ""},
        {{"-nb", "a.LOG"}, "t", BackupControl::numbered, ""},
        {{"--backup", "a.LOG"}, "never", BackupControl::simple, ""},
        {{"--backup=nu", "a.LOG"}, "simple", BackupControl::numbered, ""},
        {{"--backup=", "a.LOG"}, "nil", BackupControl::existing, ""},
        {{"--back=numbered", "-b", "a.LOG"}, "simple", BackupControl::simple, ""},
        {{"--backup=numbered", "a.LOG"}, "bogus", BackupControl::numbered, ""},
        {{"-b", "a.LOG"}, "bogus", BackupControl::simple, "bogus"},
        {{"--backup=x", "a.LOG"}, "", BackupControl::simple, "x"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"teko"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        CallOptions options = parse_options(arguments, c.version_control);
        std::string shown = testing::PrintToString(c.arguments) + c.version_control;
        EXPECT_EQ(options.invalid_control, c.invalid) << shown;
        // Checked both ways: a refused word must count as a usage error, and a row without one
        // must not.
        EXPECT_EQ(is_usage_error(options), *c.invalid != '\0') << shown;
        if (*c.invalid == '\0') {
            EXPECT_EQ(options.backup, c.backup) << shown;
            EXPECT_EQ(options.names, std::vector<std::string>{"a.LOG"}) << shown;
        }
    }
    // "-b" takes no value of its own: what follows is a name.
    EXPECT_EQ(parse_options({"teko", "-b", "numbered"}).names, std::vector<std::string>{"numbered"});
}

}  // namespace
}  // namespace teko
