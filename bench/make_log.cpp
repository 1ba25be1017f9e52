// The benchmark's input: a seeded, repeatable Shift_JIS communication log of
// a given size, and what TEKO must make of it with the entry ">next".
//
//   make_log SCENARIO MIB WHAT [SEED]
//
// SCENARIO is "prompts" (a ">next" line and an empty line about every 24
// lines), "alternate" (every other line is a prompt) or "long" (every line
// 400 to 2,000 bytes, prompts too, about one in 24 a prompt); with "-lf"
// after it the lines end in LF instead of CR LF. WHAT is "log"
// (the input), "work" (the filtered text TEKO leaves under the input's
// name), "report" (its report lines), "count" (how many lines it deletes) or
// "patterns" (a pattern file of 1,000 entries for the log: 999 that begin
// the way the log's lines do but hold a byte 0x7F, which no log line has,
// and ">next" last).
// Everything goes to standard output. The random numbers come from a fixed
// generator of our own, so every compiler makes the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// splitmix64: small, fast and the same everywhere.
struct Random {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from low to high, both included.
    int between(int low, int high)
    {
        return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
    }
    bool percent(int chance) { return between(0, 99) < chance; }
};

const char* const ascii_words[] = {"OK",   "ID",    "PC-9801", "MS-DOS", "1200bps", "RE:",  "FAX",
                                   "BBS",  "Nifty", "mail",    "sysop",  "CONFIG",  "2400", "No.",
                                   "(^^;", "...",   "TEL",     "ASCII",  "UP",      "DL"};

// Appends one character or word: mostly double-byte kana and kanji, some
// ASCII, now and then a half-width katakana. Never a '>' or a control byte.
void append_token(Random& random, std::string& line, std::size_t room)
{
    int kind = random.between(0, 99);
    if (room >= 2 && kind < 35) {  // hiragana
        line.push_back('\x82');
        line.push_back(static_cast<char>(random.between(0x9F, 0xF1)));
    } else if (room >= 2 && kind < 50) {  // katakana
        int trail = random.between(0x40, 0x96);
        line.push_back('\x83');
        line.push_back(static_cast<char>(trail == 0x7F ? 0x80 : trail));
    } else if (room >= 2 && kind < 72) {  // kanji, first level
        line.push_back(static_cast<char>(random.between(0x89, 0x97)));
        int trail = random.between(0x40, 0xFC);
        line.push_back(static_cast<char>(trail == 0x7F ? 0x80 : trail));
    } else if (room >= 2 && kind < 77) {  // ideographic comma, full stop, space
        static const char marks[] = {'\x41', '\x42', '\x40', '\x45', '\x5B'};
        line.push_back('\x81');
        line.push_back(marks[random.between(0, 4)]);
    } else if (kind < 80) {  // half-width katakana
        line.push_back(static_cast<char>(random.between(0xA6, 0xDF)));
    } else if (kind < 86) {
        line.push_back(' ');
    } else {
        const char* word = ascii_words[random.between(0, sizeof ascii_words / sizeof ascii_words[0] - 1)];
        std::size_t length = std::strlen(word);
        if (length <= room)
            line.append(word, length);
        else
            line.push_back(static_cast<char>(random.between('a', 'z')));
    }
}

// One line of text without its line end, `length` bytes long.
void make_text(Random& random, std::string& line, std::size_t length)
{
    line.clear();
    if (random.percent(2))
        line = "> ";  // a quoted line: begins like the prompt, is no prompt
    while (line.size() < length)
        append_token(random, line, length - line.size());
}

// Most lines are 20 to 100 bytes; a few are longer than 118 bytes, one now
// and then exactly 119. In the "long" scenario every line is long.
std::size_t text_length(Random& random, bool long_lines)
{
    if (long_lines)
        return static_cast<std::size_t>(random.between(400, 2000));
    int pick = random.between(0, 999);
    if (pick < 4)
        return static_cast<std::size_t>(random.between(120, 320));
    if (pick < 5)
        return 119;
    return static_cast<std::size_t>(random.between(20, 100));
}

constexpr std::size_t excerpt_width = 70;
const std::string entry = ">next";

// What TEKO does with the lines it is given, worked out independently of the
// program: the entry tried at the start of each line, the empty line after a
// matched one deleted too. (The other entries of "patterns" hold a byte no
// line has, so ">next" is the only one that can match.)
struct Model {
    std::uint64_t line_number = 0;
    std::uint64_t deleted = 0;
    bool after_match = false;
    std::string out;

    std::string_view line_end;

    // `text` is a line without its line end.
    void take_line(const std::string& text, bool want_work, bool want_report)
    {
        ++line_number;
        bool blank = text.empty();
        bool matched = text.compare(0, entry.size(), entry) == 0;
        bool remove = after_match && blank ? true : matched;
        after_match = !(after_match && blank) && matched;
        if (!remove) {
            if (want_work) {
                out += text;
                out += line_end;
            }
            return;
        }
        ++deleted;
        if (want_report) {
            char number[32];
            std::snprintf(number, sizeof number, "%5llu: ", static_cast<unsigned long long>(line_number));
            out += number;
            std::string shown = text.substr(0, excerpt_width);
            out += shown;
            out.append(excerpt_width - shown.size(), ' ');
            // A console line ends in LF on Linux, where the benchmark runs.
            out += "\n";
        }
    }
};

// 999 entries that begin as the log's lines begin, each cut short with a
// 0x7F so that none matches, then the prompt.
void write_patterns(Random& random)
{
    std::string line;
    std::fputs("; 1,000 entries: 999 that never match, then the prompt\r\n", stdout);
    for (int i = 0; i < 999; ++i) {
        make_text(random, line, static_cast<std::size_t>(random.between(2, 12)));
        line += '\x7F';
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    std::fputs(">next\r\n", stdout);
}

int usage()
{
    std::fputs("usage: make_log prompts|alternate|long[-lf] MIB log|work|report|count|patterns [SEED]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5)
        return usage();
    std::string_view scenario = argv[1];
    double mebibytes = std::atof(argv[2]);
    std::string what = argv[3];
    std::uint64_t seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 416;
    bool lf = scenario.ends_with("-lf");
    if (lf)
        scenario.remove_suffix(3);
    std::string_view line_end = lf ? "\n" : "\r\n";
    bool alternate = scenario == "alternate";
    bool long_lines = scenario == "long";
    if ((!alternate && !long_lines && scenario != "prompts") || mebibytes <= 0 ||
        (what != "log" && what != "work" && what != "report" && what != "count" && what != "patterns"))
        return usage();
    bool want_log = what == "log";
    bool want_work = what == "work";
    bool want_report = what == "report";

    static char stdout_buffer[1 << 20];
    std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    Random random{seed};
    if (what == "patterns") {
        write_patterns(random);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    Model model;
    model.line_end = line_end;
    std::string line;
    std::string log;
    auto size = static_cast<std::uint64_t>(mebibytes * 1024 * 1024);
    std::uint64_t written = 0;
    int until_prompt = random.between(18, 30);
    for (std::uint64_t lines = 0; written < size; ++lines) {
        bool prompt = alternate ? lines % 2 == 1 : --until_prompt == 0;
        if (prompt && long_lines) {
            make_text(random, line, text_length(random, true));
            line.insert(0, entry);
        } else if (prompt) {
            line = entry;
            if (random.percent(10))
                line += random.percent(50) ? " (Q)uit" : "  --More--";
        } else {
            make_text(random, line, text_length(random, long_lines));
            if (!long_lines && random.percent(3))
                line.clear();  // an empty line inside the text: always kept
        }
        log += line;
        log += line_end;
        model.take_line(line, want_work, want_report);
        if (prompt && !alternate && !long_lines) {
            log += line_end;
            model.take_line("", want_work, want_report);
            until_prompt = random.between(18, 30);
        }
        written += log.size();
        if (want_log)
            std::fwrite(log.data(), 1, log.size(), stdout);
        log.clear();
        if (!model.out.empty()) {
            std::fwrite(model.out.data(), 1, model.out.size(), stdout);
            model.out.clear();
        }
    }
    if (what == "count")
        std::printf("%llu\n", static_cast<unsigned long long>(model.deleted));
    return std::fflush(stdout) == 0 ? 0 : 1;
}
