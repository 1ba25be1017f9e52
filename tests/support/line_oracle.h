// The line rule and the line loop read the plain way, one byte and one line
// at a time: the oracle that every faster path is checked against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "textio/console.h"

namespace teko::test {

// The rule as stated: drop every CR, stop for good at 0x1A, end a line at
// its line feed (kept as its last byte) or at the end of input.
inline std::vector<std::string> oracle_lines(const std::string& input)
{
    std::vector<std::string> lines;
    std::string current;
    for (char c : input) {
        if (c == '\x1A')
            break;
        if (c == '\r')
            continue;
        current.push_back(c);
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        }
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

// A line without its line feed.
inline std::string oracle_text(const std::string& line)
{
    return !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
}

// The matching texts of a pattern file: every line but comments and empty
// lines, whole.
inline std::vector<std::string> oracle_entries(const std::string& pattern_file)
{
    std::vector<std::string> entries;
    for (const std::string& line : oracle_lines(pattern_file)) {
        std::string text = oracle_text(line);
        if (!text.empty() && text[0] != ';')
            entries.push_back(text);
    }
    return entries;
}

// The report line "%5d: %-70s\n" of line `number` whose excerpt is `shown`,
// as it reaches the console.
inline std::string oracle_report_line(std::uint64_t number, const std::string& shown)
{
    std::string line = std::to_string(number);
    line.insert(0, line.size() < 5 ? 5 - line.size() : 0, ' ');
    return line + ": " + shown + std::string(shown.size() < 70 ? 70 - shown.size() : 0, ' ') +
           std::string(console_line_end);
}

// What the line loop must make of `input`: the work file and the console.
struct FilterOutcome {
    std::string work;
    std::string console;
    std::uint64_t lines = 0;
    std::uint64_t deleted = 0;
};

// The line loop as stated: a line that begins with an entry's text is
// deleted, and so is the empty line right after it. `entries` are matching
// texts.
inline FilterOutcome oracle_filter(const std::string& input, const std::vector<std::string>& entries)
{
    auto matches = [&](const std::string& text) {
        for (const std::string& entry : entries)
            if (text.compare(0, entry.size(), entry) == 0)
                return true;
        return false;
    };
    FilterOutcome outcome;
    bool after_match = false;
    for (const std::string& line : oracle_lines(input)) {
        ++outcome.lines;
        std::string text = oracle_text(line);
        bool deleted;
        if (after_match && line == "\n") {
            deleted = true;
            after_match = false;
        } else {
            deleted = after_match = matches(text);
        }
        if (!deleted) {
            outcome.work += text + (line.back() == '\n' ? "\r\n" : "");
        } else {
            outcome.console += oracle_report_line(outcome.lines, text.substr(0, 70));
            ++outcome.deleted;
        }
    }
    return outcome;
}

}  // namespace teko::test
