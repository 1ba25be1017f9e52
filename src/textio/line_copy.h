// The searcher: kept lines moved from the input to the work file without
// being held. Runs of whole lines are copied straight from the reader's
// block in one piece while a predicate keeps them; the rest of a long line
// follows as it streams through.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "textio/text_reader.h"
#include "textio/text_writer.h"

namespace teko {

// What copy_kept_lines did: how many lines it copied, and whether it began
// the line it stopped at into the record.
struct KeptRun {
    std::uint64_t lines = 0;
    bool line_begun = false;
};

// Copies to `writer`, as they stand, the lines from where the reader stands
// that lie whole in its block, for as long as `keep(bytes, length)` holds
// for each: `bytes` is the line as read, CRs and all, and `length` its bytes
// before the line feed. The line `keep` refuses is begun into `record`, as
// read_record would. A line the block does not hold whole ends the run too,
// and is left to read_record. Copies nothing while a line is begun and not
// finished.
template <class Keep>
KeptRun copy_kept_lines(TextReader& reader, TextWriter& writer, RecordBuffer& record, Keep&& keep)
{
    KeptRun run;
    if (reader.in_line || !fill_block(reader))
        return run;
    const unsigned char* block = reader.block.get();
    const std::uint64_t* words = reader.breaks.get();
    const std::size_t end = reader.end;
    std::size_t start = reader.position;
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
        if (!keep(block + start, at - start)) {
            run.line_begun = true;
            break;
        }
        word &= word - 1;
        start = at + 1;
        ++run.lines;
    }
    write_bytes(writer, block + reader.position, start - reader.position);
    reader.position = start;
    if (run.line_begun)
        read_record(reader, record);
    return run;
}

// Copies what is left of the line begun last, as it stands.
void copy_rest_of_line(TextReader& reader, TextWriter& writer);

}  // namespace teko
