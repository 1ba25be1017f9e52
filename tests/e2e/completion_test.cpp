// The bash completion: loaded by bash-completion's own loader under the name
// it is installed as, and asked what it offers after each kind of word, in a
// bash of its own whose current directory holds a few files.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "harness.h"

namespace teko::e2e {
namespace {

// Loads the completion as bash-completion does when teko is first completed:
// its loader finds completions/teko under XDG_DATA_DIRS. Then it splits the
// line given as $1 into words as readline does (at blanks, and around "="),
// calls the function that `complete` registered for teko and prints what it
// offers, one a line.
const char completion_script[] = R"(
. "$1" || exit 3
loader=$(complete -p -D 2>/dev/null) || exit 4
loader=${loader#*-F }
"${loader%% *}" teko "" teko
registered=$(complete -p teko 2>/dev/null) || exit 5
function=${registered#*-F }
function=${function%% *}
COMP_LINE=$2
COMP_POINT=${#COMP_LINE}
read -ra COMP_WORDS <<<"${COMP_LINE//=/ = }"
[[ $COMP_LINE == *[\ =] ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMPREPLY=()
"$function" teko "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";

class Completion : public testing::Test {
protected:
    void SetUp() override
    {
        if (windows_program)
            GTEST_SKIP() << "TEKO.EXE is completed by no bash";
        if (!fs::exists(TEKO_BASH_COMPLETION))
            GTEST_SKIP() << "bash-completion is not installed (no " << TEKO_BASH_COMPLETION
                         << "; on Debian: apt-get install bash-completion)";
        fs::path completions = scratch.root() / "share" / "bash-completion" / "completions";
        fs::create_directories(completions);
        fs::copy_file(TEKO_COMPLETION, completions / "teko");
        for (const char* name : {"0416.LOG", "0417.LOG", "-odd.LOG", "teko.cfg"})
            scratch.write(name, "");
        fs::create_directory(scratch.work() / "logs");
    }

    // What the completion offers at the end of `line`.
    std::set<std::string> offered(const std::string& line) const
    {
        RunOptions options;
        options.program = "/bin/bash";
        options.argument_0 = "bash";
        options.locale = "C.UTF-8";
        options.environment = {"HOME=" + scratch.root().string(),
                               "XDG_DATA_DIRS=" + (scratch.root() / "share").string()};
        RunResult result = scratch.run({"--norc", "--noprofile", "-c", completion_script, "bash",
                                        TEKO_BASH_COMPLETION, line},
                                       options);
        EXPECT_EQ(result.status, 0) << line << "\n" << result.err;
        std::set<std::string> words;
        std::istringstream lines(result.out);
        for (std::string word; std::getline(lines, word);)
            if (!word.empty())
                words.insert(word);
        return words;
    }

    Scratch scratch;
};

// One item of the help screen's option column: "-f", "--patterns=FILE",
// "--backup[=CONTROL]" or "--". Written out rather than as a std::regex, whose
// GCC 12 headers warn under the sanitizers.
bool is_option_item(const std::string& item)
{
    if (item == "--")
        return true;
    auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    auto letter = [&](char c) { return upper(c) || (c >= 'a' && c <= 'z'); };
    std::size_t at = item.starts_with("--") ? 2 : item.starts_with("-") ? 1 : 0;
    if (at == 0 || at >= item.size() || !letter(item[at]))
        return false;
    while (at < item.size() && (letter(item[at]) || item[at] == '-'))
        ++at;
    if (at == item.size())
        return true;
    bool bracket = item.compare(at, 2, "[=") == 0;
    if (!bracket && item[at] != '=')
        return false;
    at += bracket ? 2 : 1;
    std::size_t name = at;
    while (at < item.size() && upper(item[at]))
        ++at;
    if (at == name)
        return false;
    return at == item.size() - (bracket ? 1 : 0) && (!bracket || item.back() == ']');
}

// The options as the help screen lists them: "-f, --patterns=FILE" gives -f
// and --patterns.
std::set<std::string> options_in_help(const std::string& help)
{
    std::set<std::string> options;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] != '-')
            continue;
        std::string column = line.substr(start, line.find("  ", start) - start);
        std::set<std::string> found;
        std::size_t at = 0;
        for (std::size_t comma; at <= column.size(); at = comma + 2) {
            comma = column.find(", ", at);
            if (comma == std::string::npos)
                comma = column.size();
            std::string item = column.substr(at, comma - at);
            if (!is_option_item(item)) {
                found.clear();
                break;
            }
            found.insert(item.substr(0, item.find_first_of("=[")));
        }
        options.insert(found.begin(), found.end());
    }
    return options;
}

TEST_F(Completion, a_dash_offers_every_option_of_the_help_screen)
{
    RunResult help = scratch.run({"--help"}, {.locale = "C.UTF-8"});
    std::set<std::string> listed = options_in_help(help.out);
    ASSERT_TRUE(listed.contains("--patterns")) << help.out;
    std::set<std::string> offered_options;
    for (const std::string& word : offered("teko -"))
        offered_options.insert(word.ends_with("=") ? word.substr(0, word.size() - 1) : word);
    EXPECT_EQ(offered_options, listed);
    // The ones that take a value are offered with their "=", ready for it;
    // --backup alone too, whose value may be left out.
    EXPECT_TRUE(offered("teko --pa").contains("--patterns="));
    EXPECT_EQ(offered("teko --ba"), (std::set<std::string>{"--backup", "--backup="}));
}

TEST_F(Completion, the_pattern_file_and_names_complete_as_files_of_any_name)
{
    const std::set<std::string> files = {"0416.LOG", "0417.LOG", "-odd.LOG", "teko.cfg", "logs"};
    const std::set<std::string> options = offered("teko -");
    struct Case {
        std::string line;
        std::set<std::string> offered;
    };
    const Case cases[] = {
        // The pattern file, however the option is written; its name may
        // begin with "-", which tells it from a word that may be an option.
        {"teko -f ", files},
        {"teko -f 04", {"0416.LOG", "0417.LOG"}},
        {"teko -f -", {"-odd.LOG"}},
        {"teko -nf -", {"-odd.LOG"}},
        {"teko --patterns -", {"-odd.LOG"}},
        {"teko --pat -", {"-odd.LOG"}},
        {"teko --patterns=", files},
        {"teko --patterns=te", {"teko.cfg"}},
        {"teko --patterns=-", {"-odd.LOG"}},
        {"teko -n -f teko.cfg 0416.LOG -f -", {"-odd.LOG"}},
        // The backup controls after --backup=, however abbreviated.
        {"teko --backup=", {"simple", "numbered", "existing"}},
        {"teko --backup=nu", {"numbered"}},
        {"teko --back=e", {"existing"}},
        // -b takes none: what follows is a name.
        {"teko -b ", files},
        // No other option takes a value.
        {"teko --quiet=", {}},
        // Names of logs.
        {"teko ", files},
        {"teko 041", {"0416.LOG", "0417.LOG"}},
        {"teko -n 0416.LOG 0417", {"0417.LOG"}},
        // After "--" a name may begin with "-"; a "--" that is -f's file
        // ends nothing, nor does a word that -f took whole.
        {"teko -- -", {"-odd.LOG"}},
        {"teko -n -- 0416.LOG -", {"-odd.LOG"}},
        {"teko -f -- -", options},
        {"teko -fteko.cfg -", options},
        {"teko 0416.LOG -", options},
    };
    for (const Case& c : cases)
        EXPECT_EQ(offered(c.line), c.offered) << c.line;
}

}  // namespace
}  // namespace teko::e2e
