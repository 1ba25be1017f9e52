// Compares two texts of any size by their sizes and their first difference.
// GoogleTest's EXPECT_EQ on two strings builds a line diff on failure, whose
// table grows with the product of their line counts: for two logs of some
// megabytes it takes the machine's memory before the test can fail.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace teko::test {

// `text` from `at`, at most `count` bytes, each byte outside printable ASCII
// as \xNN, CR and LF as \r and \n.
inline std::string shown_bytes(std::string_view text, std::size_t at, std::size_t count)
{
    std::string shown;
    for (std::size_t i = at; i < text.size() && i < at + count; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\\') {
            shown += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    return shown;
}

// Success when `actual` is `expected` byte for byte; otherwise both sizes,
// the offset of the first byte that differs, and some bytes of each from a
// little before it.
inline testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected)
{
    std::size_t common = std::min(actual.size(), expected.size());
    std::size_t at = static_cast<std::size_t>(
        std::mismatch(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(common), expected.begin()).first -
        actual.begin());
    if (at == common && actual.size() == expected.size())
        return testing::AssertionSuccess();
    std::size_t from = at > 16 ? at - 16 : 0;
    return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; the first difference at byte " << at
                                       << "\n  actual   from byte " << from << ": \"" << shown_bytes(actual, from, 64)
                                       << "\"\n  expected from byte " << from << ": \""
                                       << shown_bytes(expected, from, 64) << "\"";
}

}  // namespace teko::test
