// The sinks' writer, buffered, to a file or to memory: the work file's bytes
// go out as they came; console text has its line feeds written as CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "textio/text_reader.h"

namespace teko {

// Bytes buffered before a write. Large writes let the file system take the
// output in large pieces, but a block that stays in the processor's cache
// costs less than a larger one: on a 64 MiB log held to one processor
// 256 KiB measured some 10% faster than 1 MiB and 5% faster than 128 KiB,
// and a 1 MiB log pays for 64 pages rather than 256. The console needs less.
constexpr std::size_t writer_block_size = 256 * 1024;
constexpr std::size_t console_block_size = 64 * 1024;

// Bytes written to a file so far; every `write_back_every` of them (0:
// never) the system is asked to start writing them back, so that a large
// file's final sync finds little left to write.
struct WrittenBytes {
    std::uint64_t written = 0;
    std::uint64_t written_back = 0;
    std::uint64_t write_back_every = 0;
};

// Writes all of `data` to `fd` and counts it; 0 or the error. For textio/.
int write_counted(int fd, WrittenBytes& counts, const void* data, std::size_t size);

// The thread that makes a writer's writes, when one does (write_behind.h).
struct WriteBehind;
struct WriteBehindEnd {
    void operator()(WriteBehind* behind) const noexcept;
};

// A failed write is remembered, not retried: `error` keeps the first errno and
// later output is dropped, so one check after the close covers every write.
struct TextWriter {
    int fd = -1;
    std::string* memory = nullptr;     // the sink when fd is -1
    std::unique_ptr<unsigned char[]> block;
    std::size_t block_size = 0;
    std::size_t block_capacity = 0;    // bytes block is made for: kept from one file to the next
    std::size_t used = 0;
    int error = 0;
    WrittenBytes counts;
    std::unique_ptr<WriteBehind, WriteBehindEnd> behind;
};

// Takes over an open descriptor. The block is the one kept from the file
// before where that is large enough.
void open_text_writer(TextWriter& writer, int fd, std::size_t block_size = writer_block_size);

// The block for a work file of at most `size` bytes (those of its input):
// no larger than that, nor than writer_block_size, nor smaller than a page.
std::size_t writer_block_for(std::uint64_t size);

// Appends everything written to `sink`, flushing every `block_size` bytes.
void open_memory_writer(TextWriter& writer, std::string& sink,
                        std::size_t block_size = writer_block_size);

// Writes the part of a line a record holds exactly as it was read: its bytes
// with their CRs where they stood, and its line feed when the record holds
// the line's end.
void write_record(TextWriter& writer, const RecordBuffer& record);

// Writes bytes as they are, with no line-feed conversion. Inline where they
// fit the buffer: runs of kept lines and report lines come here one by one.
void write_bytes_through(TextWriter& writer, const void* data, std::size_t size);
inline void write_bytes(TextWriter& writer, const void* data, std::size_t size)
{
    if (size > writer.block_size - writer.used) {
        write_bytes_through(writer, data, size);
        return;
    }
    std::memcpy(writer.block.get() + writer.used, data, size);
    writer.used += size;
}

void flush_text_writer(TextWriter& writer);

// Room for `size` bytes (at most the block size) in the buffer, to be filled
// and then handed over with commit_bytes: the report builds its lines there
// rather than in a copy.
inline unsigned char* reserve_bytes(TextWriter& writer, std::size_t size)
{
    if (size > writer.block_size - writer.used)
        flush_text_writer(writer);
    return writer.block.get() + writer.used;
}

// Hands over the first `size` bytes of the room reserve_bytes gave.
inline void commit_bytes(TextWriter& writer, std::size_t size)
{
    writer.used += size;
}

// Writes text, each line feed as CR LF.
void write_text(TextWriter& writer, const void* data, std::size_t size);

// Flushes and releases the file; false when any write or the close failed.
bool close_text_writer(TextWriter& writer);

}  // namespace teko
