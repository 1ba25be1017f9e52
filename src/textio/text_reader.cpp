// The record rule over DOS text: carriage returns vanish, 0x1A is the end,
// and a line longer than 118 bytes arrives as several records.
#include "textio/text_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "textio/text_writer.h"

namespace teko {

namespace {

// Fetches the next block and cuts it at a 0x1A, after which nothing more is
// read. Returns false when no byte can be delivered any more.
bool refill(TextReader& reader)
{
    if (reader.exhausted)
        return false;
    if (reader.raw_run_writer != nullptr)
        end_raw_run(*reader.raw_run_writer);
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
    if (const void* stop = std::memchr(reader.block.get(), end_of_text, reader.end)) {
        reader.end = static_cast<std::size_t>(static_cast<const unsigned char*>(stop) - reader.block.get());
        reader.exhausted = true;
    }
    return reader.end > 0;
}

// Copies `size` bytes leaving out carriage returns; returns the bytes copied.
std::size_t copy_without_carriage_returns(unsigned char* target, const unsigned char* source,
                                          std::size_t size)
{
    std::size_t copied = 0;
    for (;;) {
        const void* found = std::memchr(source, carriage_return, size);
        std::size_t run = found ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - source) : size;
        std::memcpy(target + copied, source, run);
        copied += run;
        if (found == nullptr)
            return copied;
        source += run + 1;
        size -= run + 1;
    }
}

// The common case, a record that lies whole in the block with at most a CR
// right before its line feed: one scan, one fixed-size copy. The caller
// guarantees record_capacity bytes in the block. Returns false, having taken
// nothing, for anything else.
bool take_whole_record(TextReader& reader, RecordBuffer& record)
{
    const unsigned char* start = reader.block.get() + reader.position;
    // Raw bytes are handed out only to a reader that knows whose run to end.
    const unsigned char* raw_start = reader.raw_run_writer != nullptr ? start : nullptr;
    const void* found = std::memchr(start, line_feed, record_limit);
    const void* found_cr = std::memchr(start, carriage_return, record_limit);
    std::size_t taken;
    std::size_t length;
    if (found_cr == nullptr) {
        // No CR: a line with a bare line feed, or a 119-byte piece of a longer line.
        taken = found ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - start) + 1 : record_limit;
        length = taken;
        if (found == nullptr)
            record.raw = raw_start;
    } else {
        std::size_t at = static_cast<std::size_t>(static_cast<const unsigned char*>(found_cr) - start);
        if (start[at + 1] != line_feed || (found != nullptr && found < found_cr))
            return false;
        taken = at + 2;
        length = at + 1;
        record.raw = raw_start;
    }
    std::memcpy(record.bytes, start, record_capacity);
    record.bytes[length - 1] = start[taken - 1];
    record.length = length;
    record.raw_length = taken;
    reader.position += taken;
    return true;
}

void start_reader(TextReader& reader, std::size_t block_size)
{
    reader.block = std::make_unique<unsigned char[]>(block_size);
    reader.block_size = block_size;
    reader.position = reader.end = 0;
    reader.exhausted = false;
    reader.error = 0;
}

}  // namespace

bool open_text_reader(TextReader& reader, const std::string& path)
{
    int fd = platform::open_regular_for_reading(path);
    if (fd < 0)
        return false;
    reader.fd = fd;
    reader.memory = {};
    start_reader(reader, reader_block_size);
    return true;
}

void open_memory_reader(TextReader& reader, std::string_view bytes, std::size_t block_size)
{
    reader.fd = -1;
    reader.memory = bytes;
    reader.memory_offset = 0;
    start_reader(reader, std::max<std::size_t>(block_size, 1));
}

bool read_record(TextReader& reader, RecordBuffer& record)
{
    record.raw = nullptr;
    if (reader.end - reader.position >= record_capacity && take_whole_record(reader, record))
        return true;
    std::size_t length = 0;
    // Each pass takes raw bytes up to the next line feed, but never more than
    // could still fit; dropped carriage returns may leave room for another pass.
    while (length < record_limit) {
        if (reader.position == reader.end && !refill(reader))
            break;
        const unsigned char* start = reader.block.get() + reader.position;
        std::size_t window = std::min(reader.end - reader.position, record_limit - length);
        const void* found = std::memchr(start, line_feed, window);
        std::size_t taken = found ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - start) + 1
                                  : window;
        length += copy_without_carriage_returns(record.bytes + length, start, taken);
        reader.position += taken;
        if (found)
            break;
    }
    record.length = length;
    return length > 0;
}

void close_text_reader(TextReader& reader)
{
    if (reader.raw_run_writer != nullptr)
        end_raw_run(*reader.raw_run_writer);
    reader.raw_run_writer = nullptr;
    if (reader.fd >= 0)
        platform::close_file(reader.fd);
    reader.fd = -1;
    reader.block.reset();
}

}  // namespace teko
