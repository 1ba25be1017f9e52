// Copying kept lines from the reader's block to the writer. Bytes of the
// block are written before the reader is used again, so nothing outside
// this file depends on how long they stay there.
#include "textio/line_copy.h"

#include <bit>
#include <cstring>

namespace teko {

namespace {

// Begins into `record` the line of `length` bytes at the reader's position,
// which lies whole in the block and ends in CR LF: the same record and
// reader position as read_record gives.
void take_plain_line(TextReader& reader, RecordBuffer& record, std::size_t length)
{
    const unsigned char* line = reader.block.get() + reader.position;
    bool whole = length < record.capacity;
    record.length = whole ? length : record.capacity;
    record.line_ends = record.has_line_feed = whole;
    std::memcpy(record.bytes.get(), line, record.length);
    reader.position += whole ? length + 2 : record.capacity;
    reader.in_line = !whole;
}

}  // namespace

PlainRun copy_plain_lines(TextReader& reader, TextWriter& writer, const LineStarts& stops, bool stop_at_blank,
                          RecordBuffer& record)
{
    PlainRun run;
    if (reader.in_line || !fill_block(reader))
        return run;
    const unsigned char* block = reader.block.get();
    const std::size_t begin = reader.position;
    const std::size_t end = reader.end;
    // Right after a match only the first line can be the empty one that
    // goes with it.
    if (stop_at_blank && (block[begin] == carriage_return || block[begin] == line_feed)) {
        if (begin + 1 < end && block[begin] == carriage_return && block[begin + 1] == line_feed) {
            run.line_taken = true;
            take_plain_line(reader, record, 0);
        }
        return run;
    }
    // A word at a time: in a plain run every CR has its LF right after it
    // and every LF its CR right before, so the LFs are the CRs moved up by
    // one; the first bit where they differ ends the run at the line that
    // holds it. Within that, each line is only asked whether its first byte
    // could begin a stop.
    const std::uint64_t* crs = reader.carriage_returns.get();
    const std::uint64_t* lfs = reader.line_feeds.get();
    std::size_t line_start = begin;
    std::uint64_t lines = 0;
    std::size_t index = begin / 64;
    std::size_t last = (end - 1) / 64;
    // The map's bits past the end are clear; those before the run are left
    // out of its first word.
    std::uint64_t cr = crs[index] & (~std::uint64_t{0} << (begin % 64));
    std::uint64_t lf = lfs[index] & (~std::uint64_t{0} << (begin % 64));
    std::uint64_t carry = 0;  // the CR of the word before, in its top bit
    for (;;) {
        std::uint64_t odd = (cr << 1 | carry) ^ lf;
        // The line ends before the first odd bit are those of plain lines.
        std::uint64_t ends = odd != 0 ? lf & ((odd & (~odd + 1)) - 1) : lf;
        for (; ends != 0; ends &= ends - 1) {
            std::size_t line_end = index * 64 + static_cast<std::size_t>(std::countr_zero(ends));
            if (stops.first_byte[block[line_start]]) [[unlikely]] {
                std::size_t length = line_end - 1 - line_start;
                if (begins_with_line_start(stops, block + line_start, length)) {
                    run.lines = lines;
                    run.stopped_at_start = run.line_taken = true;
                    write_bytes(writer, block + begin, line_start - begin);
                    reader.position = line_start;
                    take_plain_line(reader, record, length);
                    return run;
                }
            }
            line_start = line_end + 1;
            ++lines;
        }
        if (odd != 0 || ++index > last)
            break;
        carry = cr >> 63;
        cr = crs[index];
        lf = lfs[index];
    }
    run.lines = lines;
    write_bytes(writer, block + begin, line_start - begin);
    reader.position = line_start;
    return run;
}

void copy_rest_of_line(TextReader& reader, TextWriter& writer)
{
    static constexpr unsigned char line_end[2] = {carriage_return, line_feed};
    for (RawPiece piece = take_line_piece(reader); piece.length != 0; piece = take_line_piece(reader)) {
        const unsigned char* bytes = piece.bytes;
        std::size_t size = piece.length;
        bool ends_line = bytes[size - 1] == line_feed;
        if (ends_line)
            --size;
        // Carriage returns are dropped; the usual one right before the line
        // feed comes back with it.
        while (size > 0) {
            const void* found = std::memchr(bytes, carriage_return, size);
            std::size_t run = found ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes) : size;
            write_bytes(writer, bytes, run);
            if (found == nullptr)
                break;
            bytes += run + 1;
            size -= run + 1;
        }
        if (ends_line)
            write_bytes(writer, line_end, sizeof line_end);
    }
}

}  // namespace teko
