// Report lines, built where they are written: when most lines are deleted,
// they are the program's main output.
#include "textio/report_line.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "textio/encoding.h"
#include "textio/utf8_excerpt.h"

namespace teko {

namespace {

// Columns of the line number: "%5d". Longer numbers stand as they are.
constexpr std::size_t number_width = 5;

// The longest report line: a number of 20 digits, ": ", the excerpt as a
// UTF-8 console may need it, and the line end.
constexpr std::size_t longest_report_line =
    sizeof(CountDigits::bytes) + 2 + utf8_excerpt_capacity(excerpt_width) + console_line_end.size();

}  // namespace

void print_report_line(Console& console, std::uint64_t line_number, const Excerpt& excerpt)
{
    TextWriter& out = console.out;
    unsigned char spare[longest_report_line];
    bool in_place = out.block_size >= longest_report_line;
    unsigned char* line = in_place ? reserve_bytes(out, longest_report_line) : spare;
    CountDigits digits;
    std::string_view number = format_count(line_number, digits);
    std::size_t at = std::max(number.size(), number_width);
    std::memset(line, ' ', at - number.size());
    std::memcpy(line + at - number.size(), number.data(), number.size());
    line[at++] = ':';
    line[at++] = ' ';
    unsigned char* field = line + at;
    // ASCII reads the same in both encodings, and is most of what is deleted.
    // The excerpt is tested where it stands, not in the line just built:
    // reading back bytes stored a moment ago in other widths stalls.
    if (console.utf8 && !is_ascii(excerpt.bytes, excerpt.length)) {
        at += utf8_excerpt(excerpt.bytes, excerpt.length, excerpt.cut, excerpt_width, reinterpret_cast<char*>(field));
    } else {
        std::memset(field, ' ', excerpt_width);
        std::memcpy(field, excerpt.bytes, excerpt.length);
        at += excerpt_width;
    }
    std::memcpy(line + at, console_line_end.data(), console_line_end.size());
    at += console_line_end.size();
    if (in_place)
        commit_bytes(out, at);
    else
        write_bytes(out, spare, at);
}

}  // namespace teko
