// The searcher: lines moved from the input to the work file without being
// held. The whole lines of the reader's block are handed to a decision one
// by one, and each run of kept ones is copied in one piece; the rest of a
// long line follows as it streams through.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "textio/text_reader.h"
#include "textio/text_writer.h"

namespace teko {

// What becomes of a line handed out whole.
enum class LineFate {
    keep,       // copied to the writer as it stands
    drop,       // left out
    take_slow,  // left where it is, for read_record
};

// Hands `decide(bytes, length)` the lines from where the reader stands that
// lie whole in its block: `bytes` is the line as read, CRs and all, and
// `length` its bytes before the line feed. Kept lines are copied to `writer`
// as they stand, a run of them in one piece, dropped ones passed over. Stops
// at the block's end, before a line the block does not hold whole, and at a
// line `decide` leaves for read_record: true then. Hands out nothing while a
// line is begun and not finished.
template <class Decide>
bool pass_whole_lines(TextReader& reader, TextWriter& writer, Decide&& decide)
{
    if (reader.in_line || !fill_block(reader))
        return false;
    const unsigned char* block = reader.block.get();
    const std::uint64_t* words = reader.breaks.get();
    const std::size_t end = reader.end;
    std::size_t start = reader.position;
    std::size_t kept_from = start;
    bool left = false;
    // The bits are taken off a word one by one rather than looked up from
    // each line's start, so that one line's end does not wait for the one
    // before it. The map has no bits past the block's end.
    std::size_t index = start / 64;
    std::uint64_t word = words[index] & (~std::uint64_t{0} << (start % 64));
    for (;;) {
        while (word == 0 && ++index * 64 < end)
            word = words[index];
        if (word == 0)
            break;
        std::size_t at = index * 64 + static_cast<unsigned>(std::countr_zero(word));
        LineFate fate = decide(block + start, at - start);
        if (fate == LineFate::take_slow) {
            left = true;
            break;
        }
        if (fate == LineFate::drop) {
            write_bytes(writer, block + kept_from, start - kept_from);
            kept_from = at + 1;
        }
        word &= word - 1;
        start = at + 1;
    }
    write_bytes(writer, block + kept_from, start - kept_from);
    reader.position = start;
    return left;
}

// Copies what is left of the line begun last, as it stands.
void copy_rest_of_line(TextReader& reader, TextWriter& writer);

}  // namespace teko
