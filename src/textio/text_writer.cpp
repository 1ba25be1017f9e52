// Buffered output with one place that notices failed writes.
#include "textio/text_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "textio/write_behind.h"

namespace teko {

namespace {

// Collects output in one block and passes it on to a descriptor or a string when the block fills.
// Small pieces are copied into the block, and emit_block empties it, either directly through emit
// or by handing it to the writing thread when `behind` is set. The first error stays in the writer
// and turns later emits into no-ops, so callers can keep writing and learn the result from
// close_text_writer. A writer must be opened before use and closed at the end, since bytes still
// in the block reach the sink only by a flush.
constexpr unsigned char line_end[2] = {carriage_return, line_feed};

void start_writer(TextWriter& writer, std::size_t block_size)
{
    // Not cleared: pages of the buffer cost memory only once output reaches them.
    if (!writer.block || writer.block_capacity < block_size) {
        // Freed before the new one is made, so the two never take memory together.
        writer.block.reset();
        writer.block = std::make_unique_for_overwrite<unsigned char[]>(block_size);
        writer.block_capacity = block_size;
    }
    writer.block_size = block_size;
    writer.used = 0;
    writer.error = 0;
    writer.counts = {};
    // Ends a writing thread left from earlier use: the deleter joins it.
    writer.behind.reset();
}

void emit(TextWriter& writer, const void* data, std::size_t size)
{
    if (writer.error != 0 || size == 0)
        return;
    if (writer.fd >= 0)
        writer.error = write_counted(writer.fd, writer.counts, data, size);
    else if (writer.memory != nullptr)
        writer.memory->append(static_cast<const char*>(data), size);
}

void emit_block(TextWriter& writer)
{
    // The thread's own error is not visible here; it reaches `writer.error` only in
    // finish_write_behind.
    if (writer.behind) {
        if (writer.used > 0)
            hand_over_block(writer);
        return;
    }
    emit(writer, writer.block.get(), writer.used);
    writer.used = 0;
}

}  // namespace

int write_counted(int fd, WrittenBytes& counts, const void* data, std::size_t size)
{
    if (int error = platform::write_all(fd, data, size))
        return error;
    counts.written += size;
    // With `write_back_every` 100, a write of 60 bytes asks for nothing; a second one makes 120,
    // so the range from 0 of length 120 is started and the next count begins at 120. The counts
    // serve as file offsets.
    if (counts.write_back_every != 0 && counts.written - counts.written_back >= counts.write_back_every) {
        platform::start_write_back(fd, counts.written_back, counts.written - counts.written_back);
        counts.written_back = counts.written;
    }
    return 0;
}

void open_text_writer(TextWriter& writer, int fd, std::size_t block_size)
{
    writer.fd = fd;
    writer.memory = nullptr;
    start_writer(writer, block_size);
}

std::size_t writer_block_for(std::uint64_t size)
{
    constexpr std::uint64_t smallest = 4096;
    // Clamped in 64 bits before the cast, so a huge size cannot be truncated: 100 gives 4096,
    // 10000 stays, 1 MiB gives 262144.
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(size, smallest, writer_block_size));
}

void open_memory_writer(TextWriter& writer, std::string& sink, std::size_t block_size)
{
    writer.fd = -1;
    writer.memory = &sink;
    start_writer(writer, block_size > 0 ? block_size : 1);
}

void flush_text_writer(TextWriter& writer)
{
    emit_block(writer);
}

// Appends to the buffer, writing it out when full; large pieces go straight
// to the file, or where a thread makes the writes, block by block to it.
void write_bytes_through(TextWriter& writer, const void* data, std::size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (size > writer.block_size - writer.used) {
        emit_block(writer);
        // With a thread, a direct write could overtake blocks still waiting in the ring.
        if (size >= writer.block_size && !writer.behind) {
            emit(writer, data, size);
            return;
        }
    }
    // Repeats only with a thread: 20 bytes into an empty block of 8 hand over 8 and 8 and leave 4.
    // `writer.block` is read afresh each pass because emit_block may swap it.
    while (size > writer.block_size - writer.used) {
        std::size_t room = writer.block_size - writer.used;
        std::memcpy(writer.block.get() + writer.used, bytes, room);
        writer.used += room;
        bytes += room;
        size -= room;
        emit_block(writer);
    }
    std::memcpy(writer.block.get() + writer.used, bytes, size);
    writer.used += size;
}

void write_text(TextWriter& writer, const void* data, std::size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const void* found = std::memchr(bytes, line_feed, size);
        std::size_t run = found ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes) : size;
        write_bytes(writer, bytes, run);
        if (found == nullptr)
            return;
        write_bytes(writer, line_end, sizeof line_end);
        bytes += run + 1;
        size -= run + 1;
    }
}

// `bytes` lacks the CRs that `returns` describes: "abc" with position 2 and count 2 comes out as
// ab, CR, CR, c. Positions must ascend, or the unsigned subtraction wraps.
void write_record(TextWriter& writer, const RecordBuffer& record)
{
    // Enough CRs for most runs in one write; longer runs take several.
    static constexpr auto returns = [] {
        std::array<unsigned char, 64> all{};
        all.fill(carriage_return);
        return all;
    }();
    const unsigned char* bytes = record.bytes.get();
    std::size_t at = 0;
    for (std::size_t run = 0; run < record.return_runs; ++run) {
        const CarriageReturns& crs = record.returns[run];
        write_bytes(writer, bytes + at, crs.position - at);
        at = crs.position;
        for (std::uint64_t left = crs.count; left > 0;) {
            std::size_t piece = left < returns.size() ? static_cast<std::size_t>(left) : returns.size();
            write_bytes(writer, returns.data(), piece);
            left -= piece;
        }
    }
    write_bytes(writer, bytes + at, record.length - at);
    if (record.has_line_feed)
        write_bytes(writer, &line_feed, 1);
}

bool close_text_writer(TextWriter& writer)
{
    flush_text_writer(writer);
    // The thread must finish before the descriptor it writes to is closed.
    if (writer.behind)
        finish_write_behind(writer);
    int close_error = writer.fd >= 0 ? platform::close_file(writer.fd) : 0;
    // A close error counts only when no write failed earlier.
    if (writer.error == 0)
        writer.error = close_error;
    writer.fd = -1;
    writer.memory = nullptr;
    return writer.error == 0;
}

}  // namespace teko
