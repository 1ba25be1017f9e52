// The shell recipes of the README and of the manual page, read from their
// text, each run in a store of logs against the built program and held to
// the outcome the text gives it. A recipe the text gains, loses or changes
// fails here until its outcome is written down below.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "harness.h"

namespace teko::e2e {
namespace {

const std::string log_text = "first\r\n>next\r\n\r\nlast\r\n";
const std::string filtered = "first\r\nlast\r\n";
const std::string plain = "nothing here\r\n";
const std::string directory = "(directory)";

std::string source_file(const std::string& name)
{
    std::ifstream in(std::string(TEKO_SOURCE) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The README marks each block of recipes with a comment line that begins
// "<!-- recipes"; the block is the indented lines after it. A line may
// say what it does after two spaces or more.
std::vector<std::string> readme_recipes()
{
    std::vector<std::string> lines = lines_of(source_file("README.md"));
    std::vector<std::string> recipes;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        if (lines[at].rfind("<!-- recipes", 0) != 0)
            continue;
        std::size_t line = at + 1;
        while (line < lines.size() && lines[line].empty())
            ++line;
        for (; line < lines.size() && lines[line].rfind("    ", 0) == 0; ++line) {
            std::string command = lines[line].substr(4);
            recipes.push_back(command.substr(0, command.find("  ")));
        }
    }
    return recipes;
}

// The manual page's recipes are the "$ " lines of its EXAMPLES section.
std::vector<std::string> manual_recipes()
{
    std::vector<std::string> lines = lines_of(source_file("doc/teko.1"));
    std::vector<std::string> recipes;
    bool examples = false;
    for (const std::string& line : lines) {
        if (line.rfind(".Sh ", 0) == 0)
            examples = line == ".Sh EXAMPLES";
        else if (examples && line.rfind("$ ", 0) == 0)
            recipes.push_back(line.substr(2));
    }
    return recipes;
}

// One store a recipe is run in, under the home directory of the run
// (~/logs is logs), and what the text says becomes of it.
struct Store {
    const char* what;
    std::map<std::string, std::string> before;  // files and directories under home
    bool pattern_file = true;                    // the pattern file beside the program
    int status;
    std::map<std::string, std::string> after;
    std::function<void(const RunResult&)> says = [](const RunResult&) {};
};

// A store with every kind of name a wildcard meets, a tree under it, and
// the same store cleaned.
const std::map<std::string, std::string> store = {
    {"logs", directory},           {"logs/a.LOG", log_text}, {"logs/-fx.LOG", log_text},
    {"logs/plain.LOG", plain},     {"logs/sub", directory},  {"logs/sub/b.LOG", log_text},
};
const std::map<std::string, std::string> store_cleaned = {
    {"logs", directory},         {"logs/a.LOG", filtered},     {"logs/a.SAV", log_text},
    {"logs/-fx.LOG", filtered},  {"logs/-fx.SAV", log_text},   {"logs/plain.LOG", plain},
    {"logs/sub", directory},     {"logs/sub/b.LOG", filtered}, {"logs/sub/b.SAV", log_text},
};

std::map<std::string, std::string> with(std::map<std::string, std::string> files,
                                        const std::map<std::string, std::string>& changes)
{
    for (const auto& [name, bytes] : changes)
        files[name] = bytes;
    return files;
}

// The report lines of a run, by their five-column line numbers.
bool has_report_lines(const std::string& out)
{
    return out.find("    2: >next") != std::string::npos;
}

std::vector<Store> one_log(const std::string& name, bool dry_run)
{
    std::string backup = name.substr(0, name.find('.')) + ".SAV";
    std::map<std::string, std::string> before = {{"logs", directory}, {"logs/" + name, log_text}};
    return {{"one log", before, true, 0,
             dry_run ? before : with(before, {{"logs/" + name, filtered}, {"logs/" + backup, log_text}}),
             [dry_run](const RunResult& result) {
                 EXPECT_TRUE(has_report_lines(result.out)) << result.out;
                 std::string summary = dry_run ? "2 行が一致しました。実行すると削除されます。" : "2 行が一致し削除しました。";
                 EXPECT_NE(result.out.find(summary), std::string::npos) << result.out;
                 EXPECT_EQ(result.err, "");
             }}};
}

// The logs of one directory, named by a wildcard: those named like options
// too, the tree under it not.
std::vector<Store> wildcard(bool quiet)
{
    std::map<std::string, std::string> after =
        with(store_cleaned, {{"logs/sub/b.LOG", log_text}});
    after.erase("logs/sub/b.SAV");
    return {{"a store", store, true, 0, after, [quiet](const RunResult& result) {
                 EXPECT_EQ(has_report_lines(result.out), !quiet) << result.out;
                 EXPECT_EQ(result.err, "");
             }}};
}

std::vector<Store> compressed(const std::string& name)
{
    std::string clean = name.substr(0, name.find('.')) + ".clean.LOG";
    return {{"a compressed log", {{"logs", directory}, {"logs/" + name + ".gz", "gzip"}}, true, 0,
             {{"logs", directory}, {"logs/" + name + ".gz", "gzip"}, {"logs/" + clean, filtered}},
             [](const RunResult& result) { EXPECT_EQ(result.out, ""); }}};
}

// A tree cleaned by calls that each take many names: every log tried, and
// the status of the line 1 when any run failed or left its log, whatever
// the order the calls come in; nothing run over an empty store.
std::vector<Store> tree()
{
    std::map<std::string, std::string> many = store;
    std::map<std::string, std::string> many_cleaned = store_cleaned;
    // More than one call's worth of names.
    for (int i = 0; i < 40; ++i) {
        std::string name = "logs/sub/" + std::to_string(i) + ".LOG";
        many[name] = log_text;
        many_cleaned[name] = filtered;
        many_cleaned[name.substr(0, name.size() - 4) + ".SAV"] = log_text;
    }
    std::map<std::string, std::string> taken = with(many, {{"logs/sub/7.SAV", "an earlier original\r\n"}});
    std::map<std::string, std::string> taken_after =
        with(many_cleaned, {{"logs/sub/7.LOG", log_text}, {"logs/sub/7.SAV", "an earlier original\r\n"}});
    std::map<std::string, std::string> empty = {{"logs", directory}, {"logs/sub", directory}};
    auto quiet = [](const RunResult& result) {
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    };
    return {
        {"a tree", many, true, 0, many_cleaned},
        {"a backup name taken", taken, true, 1, taken_after,
         [](const RunResult& result) { EXPECT_NE(result.err.find("logs/sub/7.LOGは変更していません"), std::string::npos); }},
        {"a directory named like a log", with(many, {{"logs/sub/x.LOG", directory}}), true, 1,
         with(many_cleaned, {{"logs/sub/x.LOG", directory}}),
         [](const RunResult& result) { EXPECT_NE(result.err.find("x.LOGはオープンできません"), std::string::npos); }},
        {"no pattern file", many, false, 1, many},
        {"an empty store", empty, true, 0, empty, quiet},
    };
}

// The lines of standard output, sorted.
std::set<std::string> line_set(const std::string& out)
{
    std::vector<std::string> lines = lines_of(out);
    return {lines.begin(), lines.end()};
}

// A check of a store: the names of the logs a run would change printed as
// the recipe gives them to TEKO (`prefix` and the name under logs; the
// home directory shown as ~), the
// store left as it was; 1 for a backup name taken, said as -n says it.
// Through xargs the 2 and the 1 both end as 123.
std::vector<Store> check(const std::string& prefix, bool tree, int changes_status, int failure_status)
{
    std::map<std::string, std::string> checked = store;
    std::set<std::string> named = {prefix + "a.LOG", prefix + "-fx.LOG"};
    if (tree)
        named.insert(prefix + "sub/b.LOG");
    std::map<std::string, std::string> taken = with(store, {{"logs/a.SAV", plain}});
    std::set<std::string> named_but_taken = named;
    named_but_taken.erase(prefix + "a.LOG");
    std::map<std::string, std::string> empty = {{"logs", directory}, {"logs/sub", directory}};
    std::vector<Store> stores = {
        {"a store", checked, true, changes_status, checked,
         [named](const RunResult& result) {
             EXPECT_EQ(line_set(result.out), named) << result.out;
             EXPECT_EQ(result.err, "");
         }},
        {"a store cleaned", store_cleaned, true, 0, store_cleaned,
         [](const RunResult& result) {
             EXPECT_EQ(result.out, "");
             EXPECT_EQ(result.err, "");
         }},
        {"a backup name taken", taken, true, failure_status, taken,
         [named_but_taken](const RunResult& result) {
             EXPECT_EQ(line_set(result.out), named_but_taken) << result.out;
             EXPECT_NE(result.err.find("a.SAVは既にあります"), std::string::npos) << result.err;
         }},
    };
    // A wildcard that matches nothing is a name that opens nothing.
    if (tree)
        stores.push_back({"an empty store", empty, true, 0, empty, [](const RunResult& result) {
                              EXPECT_EQ(result.out, "");
                              EXPECT_EQ(result.err, "");
                          }});
    return stores;
}

// What each recipe is run in. Recipes that cannot run here say why.
std::map<std::string, std::function<std::vector<Store>()>> outcomes()
{
    return {
        {"teko 0416.LOG", [] { return one_log("0416.LOG", false); }},
        {"cd ~/logs && teko 0416.LOG", [] { return one_log("0416.LOG", false); }},
        {"teko -n 0416.LOG", [] { return one_log("0416.LOG", true); }},
        {"teko -q -- *.LOG", [] { return wildcard(true); }},
        {"teko --check -- *.LOG", [] { return check("", false, 2, 1); }},
        {"find ~/logs -name '*.LOG' -print0 | xargs -0 -r teko --check --",
         [] { return check("~/logs/", true, 123, 123); }},
        {"teko -- *.LOG", [] { return wildcard(false); }},
        {"cd ~/logs && teko -- *.LOG", [] { return wildcard(false); }},
        {"teko -f work.cfg a.LOG",
         [] {
             const std::string two = "first\r\n>next\r\n\r\n>other\r\n\r\nlast\r\n";
             std::map<std::string, std::string> before = {
                 {"logs", directory}, {"logs/work.cfg", ">other\n"}, {"logs/a.LOG", two}};
             return std::vector<Store>{{"another pattern file", before, true, 0,
                                        with(before, {{"logs/a.LOG", log_text}, {"logs/a.SAV", two}})}};
         }},
        {"teko --backup=numbered a.LOG",
         [] {
             std::map<std::string, std::string> before = {
                 {"logs", directory}, {"logs/a.LOG", log_text}, {"logs/a.SAV", plain}};
             return std::vector<Store>{{"a backup taken by an earlier run", before, true, 0,
                                        with(before, {{"logs/a.LOG", filtered}, {"logs/a.~1~.SAV", log_text}})}};
         }},
        {"zcat a.LOG.gz | teko - > a.clean.LOG", [] { return compressed("a.LOG"); }},
        {"zcat 0416.LOG.gz | teko - > 0416.clean.LOG", [] { return compressed("0416.LOG"); }},
        {"find ~/logs -name '*.LOG' -exec teko -- {} +", tree},
        {"find ~/logs -name '*.LOG' -print0 | xargs -0 -r -n 16 -P 8 sh -c 'teko -q -- \"$@\" || exit 1' sh || false",
         tree},
        {"cd ~/logs && for f in *.LOG; do teko -q -- \"$f\" || echo \"$f: $?\"; done",
         [] {
             std::map<std::string, std::string> before = {
                 {"logs", directory}, {"logs/a.LOG", log_text}, {"logs/b.LOG", log_text}, {"logs/b.SAV", plain}};
             return std::vector<Store>{
                 {"one log that cannot be placed", before, true, 0,
                  with(before, {{"logs/a.LOG", filtered}, {"logs/a.SAV", log_text}}), [](const RunResult& result) {
                      // The summaries, and one line naming the log left.
                      EXPECT_NE(result.out.find("\nb.LOG: 255\n"), std::string::npos) << result.out;
                      EXPECT_EQ(result.out.find(".LOG: "), result.out.find("b.LOG: 255") + 1) << result.out;
                  }}};
         }},
    };
}

// Recipes the test cannot run, with the reason.
const std::map<std::string, std::string> not_run = {
    {"sudoedit /etc/teko/teko.cfg", "an editor, as root, on the installed pattern file"},
};

// Writes `files` under `home`: a directory for "(directory)", "gzip" for a
// compressed copy of the log text.
void make_files(const fs::path& home, const std::map<std::string, std::string>& files)
{
    for (const auto& [name, bytes] : files) {
        fs::path path = home / name;
        if (bytes == directory) {
            fs::create_directories(path);
        } else if (bytes == "gzip") {
            fs::path text = path;
            text.replace_extension();
            std::ofstream(text, std::ios::binary) << log_text;
            ASSERT_EQ(std::system(("gzip -n '" + text.string() + "'").c_str()), 0);
        } else {
            std::ofstream(path, std::ios::binary) << bytes;
        }
    }
}

// What `command` writes to its standard output.
std::string output_of(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

// The files under `home`, a compressed file standing for itself as above
// while it still holds the log text.
std::map<std::string, std::string> files_of(const fs::path& home)
{
    std::map<std::string, std::string> files = tree_of(home);
    for (auto& [name, bytes] : files)
        if (name.ends_with(".gz") && output_of("zcat '" + (home / name).string() + "'") == log_text)
            bytes = "gzip";
    return files;
}

void run_recipe(const std::string& command, const Store& store)
{
    Scratch scratch;
    const fs::path& home = scratch.work();
    make_files(home, store.before);
    if (!store.pattern_file)
        fs::remove(scratch.pattern_path());
    // A recipe that names ~/logs runs from anywhere (here the home
    // directory); the others in the store itself.
    bool from_home = command.find("~/logs") != std::string::npos;
    RunOptions options = {.locale = "C.UTF-8",
                          .program = "/bin/sh",
                          .environment = {"HOME=" + home.string()},
                          .directory = from_home ? home : home / "logs"};
    std::string path = "PATH='" + scratch.program().parent_path().string() + "':$PATH; export PATH; ";
    RunResult result = scratch.run({"-c", path + command}, options);
    SCOPED_TRACE(command + " in " + store.what);
    EXPECT_EQ(result.status, store.status) << result.out << result.err;
    EXPECT_EQ(files_of(home), store.after);
    // The home directory as the recipe's text writes it.
    for (std::string* text : {&result.out, &result.err})
        for (std::size_t at; (at = text->find(home.string())) != std::string::npos;)
            text->replace(at, home.string().size(), "~");
    store.says(result);
}

TEST(Recipes, every_shell_recipe_of_the_readme_and_the_manual_does_what_its_text_says)
{
    if (windows_program)
        GTEST_SKIP() << "shell recipes, for the Linux program";
    std::vector<std::string> recipes = readme_recipes();
    ASSERT_GE(recipes.size(), 5u) << "the README's recipes are marked with <!-- recipes";
    std::vector<std::string> manual = manual_recipes();
    ASSERT_GE(manual.size(), 5u);
    recipes.insert(recipes.end(), manual.begin(), manual.end());
    std::map<std::string, std::function<std::vector<Store>()>> known = outcomes();
    std::set<std::string> met;
    for (const std::string& command : recipes) {
        met.insert(command);
        if (not_run.contains(command))
            continue;
        auto found = known.find(command);
        if (found == known.end()) {
            ADD_FAILURE() << "a recipe with no outcome written down here: " << command;
            continue;
        }
        for (const Store& store : found->second())
            run_recipe(command, store);
    }
    for (const auto& [command, stores] : known)
        EXPECT_TRUE(met.contains(command)) << "a recipe no longer in the text: " << command;
}

}  // namespace
}  // namespace teko::e2e
