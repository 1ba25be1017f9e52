// Copying kept lines from the reader's block to the writer. Bytes of the
// block are written before the reader is used again, so nothing outside
// this file depends on how long they stay there.
#include "textio/line_copy.h"

#include <bit>
#include <cstring>

namespace teko {

namespace {

constexpr unsigned char line_end[2] = {carriage_return, line_feed};

// Begins into `record` the line of `length` bytes at the reader's position,
// which lies whole in the block and ends in CR LF: the same record and
// reader position as read_record gives.
void take_plain_line(TextReader& reader, RecordBuffer& record, std::size_t length)
{
    const unsigned char* line = reader.block.get() + reader.position;
    bool whole = length < record.capacity;
    record.length = whole ? length : record.capacity;
    record.line_ends = record.has_line_feed = whole;
    // A short line, the usual prompt, is copied as 16 bytes, which the block
    // (with its slack) and the record both hold, rather than by a call.
    if (record.length <= 16 && record.capacity >= 16)
        std::memcpy(record.bytes.get(), line, 16);
    else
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
    const std::uint64_t* words = reader.breaks.get();
    const std::size_t end = reader.end;
    std::size_t start = reader.position;
    // Only the first line can be the empty one that goes with a match (the
    // byte after the end is no line feed).
    if (stop_at_blank && std::memcmp(block + start, line_end, sizeof line_end) == 0) {
        run.line_taken = true;
        take_plain_line(reader, record, 0);
        return run;
    }
    // The bits are taken off a word one by one rather than looked up from
    // each line's start, so that one line's end does not wait for the one
    // before it. In a plain run they come in pairs: a CR, then its LF. The
    // map has no bits past the end, and the byte after the end is no line
    // feed.
    std::size_t index = start / 64;
    std::uint64_t word = words[index] & (~std::uint64_t{0} << (start % 64));
    std::size_t at = 0;
    for (;;) {
        while (word == 0 && ++index * 64 < end)
            word = words[index];
        if (word == 0)
            break;
        at = index * 64 + static_cast<unsigned>(std::countr_zero(word));
        if (std::memcmp(block + at, line_end, sizeof line_end) != 0)
            break;
        // An empty line's first byte is its CR, which begins no entry.
        if (stops.first_byte[block[start]] && begins_with_line_start(stops, block + start, at - start)) {
            run.stopped_at_start = run.line_taken = true;
            break;
        }
        word &= word - 1;
        if (at % 64 == 63)
            word = words[++index] & ~std::uint64_t{1};
        else
            word &= word - 1;
        start = at + 2;
        ++run.lines;
    }
    write_bytes(writer, block + reader.position, start - reader.position);
    reader.position = start;
    if (run.line_taken)
        take_plain_line(reader, record, at - start);
    return run;
}

void copy_rest_of_line(TextReader& reader, TextWriter& writer)
{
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
