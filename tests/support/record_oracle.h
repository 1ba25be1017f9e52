// The record rule read the plain way, one byte at a time: the oracle that
// every faster reader is checked against.
#pragma once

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

}  // namespace teko::test
