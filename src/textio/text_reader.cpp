// Lines over raw bytes: a line ends at its line feed or at the end of input,
// and its first bytes are taken with every CR left out but counted.
#include "textio/text_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace teko {

namespace {

// Runs of CRs a record has room for before it grows: a line of a log has one
// at its end, and a line whose first bytes hold more is rare.
constexpr std::size_t first_return_runs = 16;

// Counts `count` CRs as standing after the bytes the record holds so far.
void add_returns(RecordBuffer& record, std::uint64_t count)
{
    if (record.return_runs > 0 && record.returns[record.return_runs - 1].position == record.length) {
        record.returns[record.return_runs - 1].count += count;
        return;
    }
    if (record.return_runs == record.returns.size())
        record.returns.push_back({record.length, count});
    else
        record.returns[record.return_runs] = {record.length, count};
    ++record.return_runs;
}

// Takes bytes of the current line into `record` until the line ends or the
// record is full; CRs past a full record are left for the rest of the line.
// Each pass takes one run of CRs, or the bytes up to the next CR or LF.
void fill_record(TextReader& reader, RecordBuffer& record)
{
    record.length = 0;
    record.return_runs = 0;
    record.line_ends = false;
    record.has_line_feed = false;
    while (record.length < record.capacity) {
        if (!fill_block(reader)) {
            record.line_ends = true;
            break;
        }
        const unsigned char* block = reader.block.get();
        std::size_t at = reader.position;
        if (block[at] == line_feed) {
            reader.position = at + 1;
            record.line_ends = true;
            record.has_line_feed = true;
            break;
        }
        if (block[at] == carriage_return) {
            std::size_t first = at;
            while (at < reader.end && block[at] == carriage_return)
                ++at;
            add_returns(record, at - first);
            reader.position = at;
            continue;
        }
        std::size_t limit = std::min(reader.end, at + (record.capacity - record.length));
        std::size_t stop = find_line_break(reader.breaks.get(), at, limit);
        if (const void* found = std::memchr(block + at, carriage_return, stop - at))
            stop = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - block);
        std::memcpy(record.bytes.get() + record.length, block + at, stop - at);
        record.length += stop - at;
        reader.position = stop;
    }
    reader.in_line = !record.line_ends;
}

// The smallest block a file is read in: a page.
constexpr std::size_t smallest_block = 4096;

// Makes the block and its map when the ones there are too small; made when
// the first refill needs them, so that the size can still be fitted to the
// file, and kept from one file to the next.
void make_block(TextReader& reader)
{
    if (reader.block && reader.block_capacity >= reader.block_size)
        return;
    // Not cleared: a small log's block is touched only as far as the log
    // reaches. The map masks whatever lies past the bytes read.
    reader.block = std::make_unique_for_overwrite<unsigned char[]>(reader.block_size + line_break_slack);
    reader.breaks = std::make_unique<std::uint64_t[]>(line_break_words(reader.block_size));
    reader.block_capacity = reader.block_size;
}

void start_reader(TextReader& reader, std::size_t block_size)
{
    reader.block_size = block_size;
    reader.position = reader.end = 0;
    reader.exhausted = false;
    reader.in_line = false;
    reader.error = 0;
    reader.ends_at_end_mark = false;
    reader.saw_carriage_return = false;
    reader.saw_line_feed = false;
}

}  // namespace

void size_record(RecordBuffer& record, std::size_t capacity)
{
    capacity = std::max<std::size_t>(capacity, 1);
    if (record.capacity != capacity) {
        record.bytes = std::make_unique<unsigned char[]>(capacity);
        record.returns.assign(std::min<std::size_t>(capacity + 1, first_return_runs), CarriageReturns{});
        record.capacity = capacity;
    }
    record.length = 0;
    record.return_runs = 0;
}

bool open_text_reader(TextReader& reader, const std::string& path)
{
    int fd = platform::open_regular_for_reading(path);
    if (fd < 0)
        return false;
    open_text_reader(reader, fd);
    // Made now, where the size is not known anyway: a file that cannot be
    // given its block is out of memory at its open, not while it is read.
    make_block(reader);
    return true;
}

void open_text_reader(TextReader& reader, int fd)
{
    reader.fd = fd;
    reader.memory = {};
    start_reader(reader, reader_block_size);
}

void fit_reader_to(TextReader& reader, std::uint64_t size)
{
    std::uint64_t fitted = std::max<std::uint64_t>(size, smallest_block);
    if (fitted < reader.block_size)
        reader.block_size = static_cast<std::size_t>(fitted);
}

void open_memory_reader(TextReader& reader, std::string_view bytes, std::size_t block_size)
{
    reader.fd = -1;
    reader.memory = bytes;
    reader.memory_offset = 0;
    start_reader(reader, std::max<std::size_t>(block_size, 1));
}

// Fetches the next block and maps its line feeds. False when no byte can be
// taken any more.
bool refill_block(TextReader& reader)
{
    if (reader.exhausted)
        return false;
    make_block(reader);
    long count;
    if (reader.fd >= 0) {
        count = platform::read_some(reader.fd, reader.block.get(), reader.block_size);
        if (count < 0)
            reader.error = static_cast<int>(-count);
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
    unsigned char* block = reader.block.get();
    reader.position = 0;
    reader.end = static_cast<std::size_t>(count);
    if (reader.ends_at_end_mark) {
        if (const void* stop = std::memchr(block, end_of_text, reader.end)) {
            reader.end = static_cast<std::size_t>(static_cast<const unsigned char*>(stop) - block);
            reader.exhausted = true;
        }
    }
    // Each search stops at the first hit, and once both are seen neither runs.
    if (!reader.saw_line_feed)
        reader.saw_line_feed = std::memchr(block, line_feed, reader.end) != nullptr;
    if (!reader.saw_carriage_return)
        reader.saw_carriage_return = std::memchr(block, carriage_return, reader.end) != nullptr;
    map_line_breaks(block, reader.end, reader.breaks.get());
    // A byte that is no line feed right after the end, for searches that
    // look one byte ahead.
    block[reader.end] = 0;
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
    if (!fill_block(reader))
        return false;
    reader.in_line = true;
    fill_record(reader, record);
    return true;
}

bool read_line_more(TextReader& reader, RecordBuffer& record)
{
    if (!reader.in_line || !fill_block(reader)) {
        reader.in_line = false;
        return false;
    }
    fill_record(reader, record);
    return true;
}

void close_text_reader(TextReader& reader)
{
    if (reader.fd >= 0)
        platform::close_file(reader.fd);
    reader.fd = -1;
    reader.in_line = false;
}

}  // namespace teko
