// The searcher's reading side: a log read in blocks, from a file or from
// memory, and a line's first bytes taken into a buffer of fixed size while
// the rest of the line never has to be held. Nothing is converted: a kept
// line can go out exactly as it came.
//
// A record is a whole line now, however long: its bytes up to and including
// its line feed, or up to the end of the input when the last line has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textio/line_breaks.h"

namespace teko {

// Bytes read per refill from a file. Fixed, so memory does not grow with the
// input; as large as dd's block in the benchmark, since 64 KiB measured some
// 5% slower on its log and 256 KiB no faster.
constexpr std::size_t reader_block_size = 128 * 1024;

// CRs that stood among a record's bytes: `count` of them right before byte
// `position` (at `length`: after the last byte held).
struct CarriageReturns {
    std::size_t position = 0;
    std::uint64_t count = 0;
};

// The first bytes of a line as matching sees them: every CR left out, the
// line feed too. The CRs are counted where they stood, so the bytes can be
// written back as they came. The capacity is chosen once (size_record) and
// never grows, so a line of any length costs the same memory.
struct RecordBuffer {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t capacity = 0;
    std::size_t length = 0;        // bytes of the line held
    bool line_ends = false;        // the line's end was met: nothing of it is left to read
    bool has_line_feed = false;    // ... and it was a line feed, not the end of input
    // The runs of CRs, the first return_runs of them this line's. A line
    // has a run at most before each byte and after the last, but a log's
    // line has one or none: room for a few is made at first and more only
    // for a line that has them, which keeps the record's memory that of its
    // bytes (a slot for every byte would cost sixteen times as much).
    std::vector<CarriageReturns> returns;
    std::size_t return_runs = 0;
};

// Gives `record` room for `capacity` bytes (at least one).
void size_record(RecordBuffer& record, std::size_t capacity);

// Only the functions of textio/ look inside.
struct TextReader {
    int fd = -1;
    std::string_view memory;           // the source when fd is -1
    std::size_t memory_offset = 0;
    std::unique_ptr<unsigned char[]> block;
    std::unique_ptr<std::uint64_t[]> breaks;  // a bit for each LF of block
    std::size_t block_size = 0;        // bytes a refill asks for
    std::size_t block_capacity = 0;    // bytes block and breaks are made for: kept from one file to the next
    std::size_t position = 0;          // next byte of block not taken yet
    std::size_t end = 0;               // bytes of block that may be taken
    bool exhausted = false;            // no more refills: end of input or an error
    bool in_line = false;              // the line begun last has bytes not taken yet
    int error = 0;                     // errno of a failed read, 0 when none
    // Set after the open for text of DOS editors, whose 0x1A ends the text;
    // in a log it is a byte like any other.
    bool ends_at_end_mark = false;
    bool saw_carriage_return = false;  // some block held a CR
    bool saw_line_feed = false;        // ... and an LF
};

// Opens an existing regular file; false (errno set) when it cannot be read.
bool open_text_reader(TextReader& reader, const std::string& path);

// Takes over a descriptor open for reading.
void open_text_reader(TextReader& reader, int fd);

// Before the first read: a file expected to hold `size` bytes is read in
// blocks no larger than it (nor than reader_block_size, nor smaller than a
// page), so that a small log maps no block larger than itself. More bytes
// than expected are read all the same, a block at a time.
void fit_reader_to(TextReader& reader, std::uint64_t size);

// Serves `bytes` in refills of `block_size` bytes, as a file would.
void open_memory_reader(TextReader& reader, std::string_view bytes,
                        std::size_t block_size = reader_block_size);

// Begins the next line, passing over what is left of the one before, and
// fills `record` with its first bytes. False at the end of input.
bool read_record(TextReader& reader, RecordBuffer& record);

// Fills `record` with the next bytes of the line begun last; false when that
// line has no more.
bool read_line_more(TextReader& reader, RecordBuffer& record);

// Passes over what is left of the line begun last.
void skip_rest_of_line(TextReader& reader);

// The next bytes of the line begun last, as they stand in the block: up to
// and including its line feed, or up to the block's end. Empty when the line
// has no more. Valid until the reader is used again; for textio/ only.
struct RawPiece {
    const unsigned char* bytes = nullptr;
    std::size_t length = 0;
};
RawPiece take_line_piece(TextReader& reader);

// Fetches the next block when none of this one is left: false when the
// input has no more.
bool refill_block(TextReader& reader);

// Makes bytes available in the block when none are left; false when the
// input has no more. Inline: every line and run asks it.
inline bool fill_block(TextReader& reader)
{
    return reader.position < reader.end || refill_block(reader);
}

// True when the input held CRs but not one LF: line ends of old Macintosh
// systems, which make the whole input one line.
inline bool has_carriage_returns_only(const TextReader& reader)
{
    return reader.saw_carriage_return && !reader.saw_line_feed;
}

// Closes the file; the block is kept for the next file the reader opens.
void close_text_reader(TextReader& reader);

}  // namespace teko
