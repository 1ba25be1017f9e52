// The record rule and the record loop read the plain way, one byte and one
// record at a time: the oracle that every faster path is checked against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "textio/text_reader.h"

namespace teko::test {

// The rule as stated: drop every CR, stop for good at 0x1A, end a record at
// a line feed or at 119 bytes.
inline std::vector<std::string> oracle_records(const std::string& input)
{
    std::string delivered;
    for (char c : input) {
        if (c == '\x1A')
            break;
        if (c != '\r')
            delivered.push_back(c);
    }
    std::vector<std::string> records;
    std::string current;
    for (char c : delivered) {
        current.push_back(c);
        if (c == '\n' || current.size() == record_limit) {
            records.push_back(current);
            current.clear();
        }
    }
    if (!current.empty())
        records.push_back(current);
    return records;
}

// The report line "%5d: %-70s\n" of record `number` whose excerpt is `shown`,
// as it reaches the console.
inline std::string oracle_report_line(std::uint64_t number, const std::string& shown)
{
    std::string line = std::to_string(number);
    line.insert(0, line.size() < 5 ? 5 - line.size() : 0, ' ');
    return line + ": " + shown + std::string(shown.size() < 70 ? 70 - shown.size() : 0, ' ') + "\r\n";
}

// What the record loop must make of `input`: the work file and the console.
struct FilterOutcome {
    std::string work;
    std::string console;
    std::uint64_t deleted = 0;
};

// The record loop as stated, over the oracle's records: an entry matches a
// record that begins with it (its line feed left off); the blank record after
// a matched one goes too. `entries` are as read from a pattern file, at most 50.
inline FilterOutcome oracle_filter(const std::string& input, const std::vector<std::string>& entries)
{
    auto matches = [&](const std::string& record) {
        for (const std::string& entry : entries) {
            std::string text = !entry.empty() && entry.back() == '\n' ? entry.substr(0, entry.size() - 1) : entry;
            if (record.compare(0, text.size(), text) == 0)
                return true;
        }
        return false;
    };
    FilterOutcome outcome;
    std::uint64_t number = 0;
    bool after_match = false;
    for (const std::string& record : oracle_records(input)) {
        ++number;
        bool deleted;
        if (after_match && record[0] == '\n') {
            deleted = true;
            after_match = false;
        } else {
            deleted = after_match = matches(record);
        }
        std::string text = record.back() == '\n' ? record.substr(0, record.size() - 1) : record;
        if (!deleted) {
            outcome.work += text + (record.back() == '\n' ? "\r\n" : "");
        } else {
            outcome.console += oracle_report_line(number, text.substr(0, 70));
            ++outcome.deleted;
        }
    }
    return outcome;
}

}  // namespace teko::test
