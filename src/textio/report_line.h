// The report's sink: one line on the console for each deleted line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "textio/console.h"

namespace teko {

// Bytes of a deleted line the report shows: the "%-70s" of its line.
constexpr std::size_t excerpt_width = 70;

// A line's first bytes, up to excerpt_width, without its CRs and line feed:
// the report's column before it is padded. The bytes stay in the record they
// were taken from.
struct Excerpt {
    const unsigned char* bytes = nullptr;
    std::size_t length = 0;
    bool cut = false;   // the line had more than the excerpt holds
};

// Prints the report line of a deleted line, as "%5d: %-70s\n" would; for a
// UTF-8 console the excerpt is shown readably, in 70 terminal columns.
void print_report_line(Console& console, std::uint64_t line_number, const Excerpt& excerpt);

}  // namespace teko
