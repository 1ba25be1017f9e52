// Reading DOS text in records of at most 119 bytes, from a file or from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace teko {

// The capacity every caller passes to the record rule: a record holds at most
// record_capacity - 1 bytes, its line feed included.
constexpr std::size_t record_capacity = 120;
constexpr std::size_t record_limit = record_capacity - 1;
constexpr std::size_t record_buffer_size = 128;

// Bytes read per refill from a file. Fixed, so memory does not grow with the
// input.
constexpr std::size_t reader_block_size = 64 * 1024;

constexpr unsigned char line_feed = 0x0A;
constexpr unsigned char carriage_return = 0x0D;
constexpr unsigned char end_of_text = 0x1A;

// One record, carrying its length so that a NUL byte is data like any other.
// When the record's bytes stand in the reader's block exactly as they are to
// be written (a CR right before the line feed and nowhere else) and the reader
// has a raw_run_writer, `raw` points at them, valid until the reader next
// refills its block; otherwise it is null.
struct RecordBuffer {
    unsigned char bytes[record_buffer_size] = {};
    std::size_t length = 0;
    const unsigned char* raw = nullptr;
    std::size_t raw_length = 0;
};

struct TextWriter;

// Carriage returns are dropped and 0x1A ends the input as each block arrives,
// so the record rule only ever sees the delivered bytes.
struct TextReader {
    int fd = -1;
    std::string_view memory;           // the source when fd is -1
    std::size_t memory_offset = 0;
    std::unique_ptr<unsigned char[]> block;
    std::unique_ptr<std::uint64_t[]> breaks;  // a bit for each CR and LF of block
    std::size_t block_size = 0;
    std::size_t position = 0;          // next undelivered byte of block
    std::size_t end = 0;               // bytes of block that may be delivered
    bool exhausted = false;            // no more refills: end of file, 0x1A or an error
    int error = 0;                     // errno of a failed read, 0 when none
    std::uint64_t taken = 0;           // bytes fetched from the source so far
    std::int64_t end_mark_offset = -1; // where the 0x1A that ended the input stands
    // A writer whose run of raw records may still point into the block: the
    // run is copied out before a refill overwrites it.
    TextWriter* raw_run_writer = nullptr;
};

// Opens an existing regular file; false (errno set) when it cannot be read.
bool open_text_reader(TextReader& reader, const std::string& path);

// Serves `bytes` in refills of `block_size` bytes, as a file would.
void open_memory_reader(TextReader& reader, std::string_view bytes,
                        std::size_t block_size = reader_block_size);

// Reads the next record into `record`; false at end of input.
bool read_record(TextReader& reader, RecordBuffer& record);

// Consecutive records taken in one piece, straight from the reader's block.
struct PlainRun {
    const unsigned char* bytes = nullptr;
    std::size_t length = 0;
    std::size_t records = 0;
};

// Takes, from where read_record would go on, the records that lie whole in the
// block as lines of at most 118 bytes ending in CR LF with no other CR or LF,
// and that do not begin with a byte marked in `stop_bytes`. Their bytes are
// already in output form; they stay valid until the next refill, so they are
// for the reader's raw_run_writer only (without one, nothing is taken).
PlainRun take_plain_records(TextReader& reader, const bool (&stop_bytes)[256]);

void close_text_reader(TextReader& reader);

}  // namespace teko
