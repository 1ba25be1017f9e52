// Kept lines moved from the input to the work file without being held:
// runs of plain lines taken straight from the reader's block, and the rest
// of a long line as it streams through.
#pragma once

#include <cstdint>

#include "textio/text_reader.h"
#include "textio/text_writer.h"

namespace teko {

// A set of two-byte line beginnings, one bit for each pair (first byte in
// the low eight bits of its number).
struct LineStarts {
    std::uint64_t bits[65536 / 64] = {};
};

inline void add_line_start(LineStarts& starts, unsigned first, unsigned second)
{
    unsigned pair = first | second << 8;
    starts.bits[pair / 64] |= std::uint64_t{1} << (pair % 64);
}

inline bool has_line_start(const LineStarts& starts, unsigned first, unsigned second)
{
    unsigned pair = first | second << 8;
    return (starts.bits[pair / 64] >> (pair % 64) & 1) != 0;
}

// Copies to `writer`, in one piece, the lines from where the reader stands
// that lie whole in its block, end in CR LF with no other CR, and whose
// first two bytes are not in `stops`; with `stop_at_blank`, an empty line
// ends the run as well. Returns the number of lines copied; none while a
// line is begun and not finished.
std::uint64_t copy_plain_lines(TextReader& reader, TextWriter& writer, const LineStarts& stops,
                               bool stop_at_blank);

// Copies what is left of the line begun last, carriage returns dropped and
// its line feed as CR LF.
void copy_rest_of_line(TextReader& reader, TextWriter& writer);

}  // namespace teko
