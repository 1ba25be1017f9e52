// The line rule and the line loop read the plain way, one byte and one line
// at a time: the oracle that every faster path is checked against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "textio/console.h"

namespace teko::test {

// A log's lines as they stand: each up to and including its line feed, the
// last up to the end of input. Every byte belongs to one line.
inline std::vector<std::string> oracle_lines(const std::string& input)
{
    std::vector<std::string> lines;
    std::string current;
    for (char c : input) {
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

// The UTF-8 byte-order mark some editors save at the start of a log: it is
// no part of line 1, and the cleaned file begins with it whatever becomes of
// line 1.
inline const std::string utf8_mark = "\xEF\xBB\xBF";

// The bytes of a log before its first line: the mark, when the log begins
// with one.
inline std::string oracle_before_first_line(const std::string& input)
{
    return input.starts_with(utf8_mark) ? utf8_mark : std::string();
}

// A log's lines after the mark, if any; a log that is the mark alone has
// one line, empty and without a line feed.
inline std::vector<std::string> oracle_log_lines(const std::string& input)
{
    std::string before = oracle_before_first_line(input);
    if (!before.empty() && input.size() == before.size())
        return {""};
    return oracle_lines(input.substr(before.size()));
}

// The lines of a pattern file, text of DOS editors: every CR dropped, 0x1A
// the end, a line ending at its line feed (kept as its last byte).
inline std::vector<std::string> oracle_pattern_lines(const std::string& input)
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

// A line as matching sees it: without its CRs and its line feed.
inline std::string oracle_text(const std::string& line)
{
    std::string text;
    for (char c : line)
        if (c != '\r' && c != '\n')
            text.push_back(c);
    return text;
}

// True when the line is empty: nothing but CRs before its line feed.
inline bool oracle_empty(const std::string& line)
{
    return !line.empty() && line.back() == '\n' && oracle_text(line).empty();
}

// The matching texts of a pattern file: every line but comments and empty
// lines, whole.
inline std::vector<std::string> oracle_entries(const std::string& pattern_file)
{
    std::vector<std::string> entries;
    for (const std::string& line : oracle_pattern_lines(pattern_file)) {
        std::string text = oracle_text(line);
        if (!text.empty() && text[0] != ';')
            entries.push_back(text);
    }
    return entries;
}

// A UTF-16 text (its byte-order mark gone) in UTF-8, unit by unit: a pair
// of surrogates is one character, a surrogate alone U+FFFD, and an odd last
// byte nothing.
inline std::string oracle_utf16_to_utf8(const std::string& bytes, bool big_endian)
{
    std::vector<std::uint32_t> units;
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        auto first = static_cast<unsigned char>(bytes[at]);
        auto second = static_cast<unsigned char>(bytes[at + 1]);
        units.push_back(big_endian ? first * 256u + second : second * 256u + first);
    }
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t code = units[i];
        bool high = code >= 0xD800 && code < 0xDC00;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            code = 0x10000 + (code - 0xD800) * 0x400 + (units[++i] - 0xDC00);
        else if (code >= 0xD800 && code < 0xE000)
            code = 0xFFFD;
        int trailing = code < 0x80 ? 0 : code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
        static constexpr unsigned char lead[] = {0x00, 0xC0, 0xE0, 0xF0};
        text.push_back(static_cast<char>(lead[trailing] | code >> (6 * trailing)));
        for (int shift = 6 * (trailing - 1); shift >= 0; shift -= 6)
            text.push_back(static_cast<char>(0x80 | (code >> shift & 0x3F)));
    }
    return text;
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

// What the line loop must make of `input`: the work file, the console, and
// the line numbers of the deleted lines with their bytes, which put back
// after the bytes before the first line give the input.
struct FilterOutcome {
    std::string work;
    std::string console;
    std::uint64_t lines = 0;
    std::uint64_t deleted = 0;
    std::vector<std::pair<std::uint64_t, std::string>> deleted_lines;
    std::string before_first_line;
};

// The line loop as stated: a line whose text begins with an entry's text is
// deleted, and so is the empty line right after it; every other line is
// kept as it stands. `entries` are matching texts.
inline FilterOutcome oracle_filter(const std::string& input, const std::vector<std::string>& entries)
{
    auto matches = [&](const std::string& text) {
        for (const std::string& entry : entries)
            if (text.compare(0, entry.size(), entry) == 0)
                return true;
        return false;
    };
    FilterOutcome outcome;
    outcome.before_first_line = oracle_before_first_line(input);
    outcome.work = outcome.before_first_line;
    bool after_match = false;
    for (const std::string& line : oracle_log_lines(input)) {
        ++outcome.lines;
        std::string text = oracle_text(line);
        bool deleted;
        if (after_match && oracle_empty(line)) {
            deleted = true;
            after_match = false;
        } else {
            deleted = after_match = matches(text);
        }
        if (!deleted) {
            outcome.work += line;
        } else {
            outcome.console += oracle_report_line(outcome.lines, text.substr(0, 70));
            outcome.deleted_lines.emplace_back(outcome.lines, line);
            ++outcome.deleted;
        }
    }
    return outcome;
}

// The cleaned text with the deleted lines put back at their numbers: the
// input itself, byte for byte, when nothing but those lines was taken out.
// `before` is what the cleaned text begins with before its first line.
inline std::string put_back(const std::string& work, const std::vector<std::pair<std::uint64_t, std::string>>& deleted,
                            const std::string& before = "")
{
    if (!work.starts_with(before))
        return "(the cleaned text lacks what stands before its first line)";
    std::vector<std::string> kept = oracle_lines(work.substr(before.size()));
    std::string whole = before;
    std::size_t next_kept = 0;
    std::size_t next_deleted = 0;
    for (std::uint64_t number = 1; next_kept < kept.size() || next_deleted < deleted.size(); ++number) {
        if (next_deleted < deleted.size() && deleted[next_deleted].first == number)
            whole += deleted[next_deleted++].second;
        else if (next_kept < kept.size())
            whole += kept[next_kept++];
        else
            break;
    }
    return whole;
}

}  // namespace teko::test
