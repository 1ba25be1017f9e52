// The line rule over DOS text: carriage returns vanish wherever they stand,
// 0x1A is the end, and a line ends at its line feed or at the end of input.
#include "textio/text_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace teko {

namespace {

// Takes bytes of the current line into `record` until the line ends or the
// record is full. Each pass copies up to the next CR or LF, found in the bit
// map; a CR is dropped and the pass goes on.
void fill_record(TextReader& reader, RecordBuffer& record)
{
    record.length = 0;
    record.line_ends = false;
    record.has_line_feed = false;
    while (record.length < record.capacity) {
        if (!fill_block(reader)) {
            record.line_ends = true;
            break;
        }
        const unsigned char* block = reader.block.get();
        std::size_t limit = std::min(reader.end, reader.position + (record.capacity - record.length));
        std::size_t at = find_line_break(reader.breaks.get(), reader.position, limit);
        std::memcpy(record.bytes.get() + record.length, block + reader.position, at - reader.position);
        record.length += at - reader.position;
        reader.position = at;
        if (at == limit)
            continue;
        // CR LF, the usual line end, is taken in one step.
        if (block[at] == carriage_return && at + 1 < reader.end && block[at + 1] == line_feed)
            ++at;
        reader.position = at + 1;
        if (block[at] == line_feed) {
            record.line_ends = true;
            record.has_line_feed = true;
            break;
        }
    }
    reader.in_line = !record.line_ends;
}

void start_reader(TextReader& reader, std::size_t block_size)
{
    reader.block = std::make_unique<unsigned char[]>(block_size + line_break_slack);
    reader.breaks = std::make_unique<std::uint64_t[]>(line_break_words(block_size));
    reader.block_size = block_size;
    reader.position = reader.end = 0;
    reader.exhausted = false;
    reader.in_line = false;
    reader.error = 0;
    reader.taken = 0;
    reader.end_mark_offset = -1;
}

}  // namespace

void size_record(RecordBuffer& record, std::size_t capacity)
{
    capacity = std::max<std::size_t>(capacity, 1);
    if (record.capacity != capacity) {
        record.bytes = std::make_unique<unsigned char[]>(capacity);
        record.capacity = capacity;
    }
    record.length = 0;
}

bool open_text_reader(TextReader& reader, const std::string& path)
{
    int fd = platform::open_regular_for_reading(path);
    if (fd < 0)
        return false;
    open_text_reader(reader, fd);
    return true;
}

void open_text_reader(TextReader& reader, int fd)
{
    reader.fd = fd;
    reader.memory = {};
    start_reader(reader, reader_block_size);
}

void open_memory_reader(TextReader& reader, std::string_view bytes, std::size_t block_size)
{
    reader.fd = -1;
    reader.memory = bytes;
    reader.memory_offset = 0;
    start_reader(reader, std::max<std::size_t>(block_size, 1));
}

// Fetches the next block, maps its line breaks, and cuts it at a 0x1A,
// after which nothing more is read. False when no byte can be taken any more.
bool refill_block(TextReader& reader)
{
    if (reader.exhausted)
        return false;
    long count;
    if (reader.fd >= 0) {
        count = platform::read_some(reader.fd, reader.block.get(), reader.block_size);
        if (count < 0)
            reader.error = errno;
    } else {
        std::size_t left = reader.memory.size() - reader.memory_offset;
        std::size_t size = std::min(left, reader.block_size);
        std::memcpy(reader.block.get(), reader.memory.data() + reader.memory_offset, size);
        reader.memory_offset += size;
        count = static_cast<long>(size);
    }
    if (count <= 0) {
        reader.exhausted = true;
        return false;
    }
    reader.position = 0;
    reader.end = static_cast<std::size_t>(count);
    std::uint64_t block_start = reader.taken;
    reader.taken += reader.end;
    // The C library's search for a 0x1A is faster than a third comparison
    // in the map's loop.
    if (const void* stop = std::memchr(reader.block.get(), end_of_text, reader.end)) {
        reader.end = static_cast<std::size_t>(static_cast<const unsigned char*>(stop) - reader.block.get());
        reader.exhausted = true;
        reader.end_mark_offset = static_cast<std::int64_t>(block_start + reader.end);
    }
    map_line_breaks(reader.block.get(), reader.end, reader.breaks.get());
    // A byte that is no line feed right after the end, so that a CR there
    // is seen not to be followed by one without a test of the position.
    reader.block[reader.end] = 0;
    return reader.end > 0;
}

RawPiece take_line_piece(TextReader& reader)
{
    RawPiece piece;
    if (!reader.in_line)
        return piece;
    if (!fill_block(reader)) {
        reader.in_line = false;
        return piece;
    }
    piece.bytes = reader.block.get() + reader.position;
    std::size_t left = reader.end - reader.position;
    const void* found = std::memchr(piece.bytes, line_feed, left);
    piece.length = found ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - piece.bytes) + 1 : left;
    reader.position += piece.length;
    reader.in_line = found == nullptr;
    return piece;
}

void skip_rest_of_line(TextReader& reader)
{
    while (take_line_piece(reader).length != 0) {
    }
}

bool read_record(TextReader& reader, RecordBuffer& record)
{
    skip_rest_of_line(reader);
    reader.in_line = true;
    fill_record(reader, record);
    // A line is at least one byte that is not a CR: CRs alone are no line.
    return record.length > 0 || record.has_line_feed;
}

bool read_line_more(TextReader& reader, RecordBuffer& record)
{
    if (!reader.in_line)
        return false;
    fill_record(reader, record);
    return record.length > 0 || record.has_line_feed;
}

void close_text_reader(TextReader& reader)
{
    if (reader.fd >= 0)
        platform::close_file(reader.fd);
    reader.fd = -1;
    reader.in_line = false;
    reader.block.reset();
    reader.breaks.reset();
}

}  // namespace teko
