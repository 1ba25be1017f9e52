// The record rule over DOS text: carriage returns vanish, 0x1A is the end,
// and a line longer than 118 bytes arrives as several records.
#include "textio/text_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "textio/text_writer.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace teko {

namespace {

// Bytes allocated past the end of a block, so that the scan below may load
// whole vectors there.
constexpr std::size_t scan_slack = 64;

// Marks every CR and LF of `size` bytes in `words`, one bit per byte, 64
// bytes a word, and tells whether a 0x1A may be among them. Done once per
// block: a scan per record would stall on every line end, and the bit map
// lets each record find its end with a few word loads. Whole words are
// scanned, so up to 63 bytes past `size` are read.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TEKO_MAP_WITH_AVX2 1
__attribute__((target("avx2"))) bool map_line_breaks_avx2(const unsigned char* bytes, std::size_t size,
                                                           std::uint64_t* words)
{
    const __m256i cr = _mm256_set1_epi8(static_cast<char>(carriage_return));
    const __m256i lf = _mm256_set1_epi8(static_cast<char>(line_feed));
    const __m256i eot = _mm256_set1_epi8(static_cast<char>(end_of_text));
    __m256i any_end = _mm256_setzero_si256();
    for (std::size_t at = 0; at < size; at += 64) {
        __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
        __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 32));
        any_end = _mm256_or_si256(any_end, _mm256_or_si256(_mm256_cmpeq_epi8(first, eot), _mm256_cmpeq_epi8(second, eot)));
        auto low = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(first, cr), _mm256_cmpeq_epi8(first, lf))));
        auto high = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(second, cr), _mm256_cmpeq_epi8(second, lf))));
        words[at / 64] = low | static_cast<std::uint64_t>(high) << 32;
    }
    return !_mm256_testz_si256(any_end, any_end);
}
#endif

bool map_line_breaks(const unsigned char* bytes, std::size_t size, std::uint64_t* words)
{
#if defined(TEKO_MAP_WITH_AVX2)
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (has_avx2)
        return map_line_breaks_avx2(bytes, size, words);
#endif
    bool any_end = false;
    for (std::size_t at = 0; at < size; at += 64) {
        std::uint64_t word = 0;
#if defined(__SSE2__)
        const __m128i cr = _mm_set1_epi8(static_cast<char>(carriage_return));
        const __m128i lf = _mm_set1_epi8(static_cast<char>(line_feed));
        const __m128i eot = _mm_set1_epi8(static_cast<char>(end_of_text));
        for (int part = 0; part < 4; ++part) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 16 * part));
            __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf));
            word |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * part);
            any_end |= _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, eot)) != 0;
        }
#else
        for (unsigned bit = 0; bit < 64; ++bit) {
            unsigned char byte = bytes[at + bit];
            word |= static_cast<std::uint64_t>(byte == carriage_return || byte == line_feed) << bit;
            any_end |= byte == end_of_text;
        }
#endif
        words[at / 64] = word;
    }
    return any_end;
}

// Offset from `from` of the first CR or LF among the next `size` bytes
// (size <= 128), or `size` when there is none. The 128 bits from `from` are
// put together from three words without branches: line lengths vary too much
// for a branch on them to be guessed right. Bits past the end of the block
// may be stale, which only matters beyond `size`.
std::size_t find_line_break(const TextReader& reader, std::size_t from, std::size_t size)
{
    const std::uint64_t* words = reader.breaks.get() + from / 64;
    unsigned shift = static_cast<unsigned>(from % 64);
    // Shifting by 63 - shift and then by 1 stays defined when shift is 0.
    std::uint64_t low = (words[0] >> shift) | (words[1] << (63 - shift) << 1);
    std::uint64_t high = (words[1] >> shift) | (words[2] << (63 - shift) << 1);
    std::size_t at = low != 0 ? static_cast<std::size_t>(std::countr_zero(low))
                              : 64 + static_cast<std::size_t>(std::countr_zero(high));
    return std::min(at, size);
}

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
    std::uint64_t block_start = reader.taken;
    reader.taken += reader.end;
    // Bits past a 0x1A are left as they are: nothing there is ever delivered.
    if (map_line_breaks(reader.block.get(), reader.end, reader.breaks.get())) {
        if (const void* stop = std::memchr(reader.block.get(), end_of_text, reader.end)) {
            reader.end = static_cast<std::size_t>(static_cast<const unsigned char*>(stop) - reader.block.get());
            reader.exhausted = true;
            reader.end_mark_offset = static_cast<std::int64_t>(block_start + reader.end);
        }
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
    std::size_t at = find_line_break(reader, reader.position, record_limit);
    std::size_t taken;
    std::size_t length;
    if (at == record_limit) {
        taken = length = record_limit;          // a 119-byte piece of a longer line
    } else if (start[at] == line_feed) {
        taken = length = at + 1;                // a bare line feed: not in output form
    } else if (start[at + 1] == line_feed) {
        taken = at + 2;                         // CR LF: the record is the line as it stands
        length = at + 1;
    } else {
        return false;
    }
    // Raw bytes are handed out only to a reader that knows whose run to end.
    bool output_form = taken != length || at == record_limit;
    record.raw = output_form && reader.raw_run_writer != nullptr ? start : nullptr;
    record.raw_length = taken;
    std::memcpy(record.bytes, start, record_capacity);
    record.bytes[length - 1] = start[taken - 1];
    record.length = length;
    reader.position += taken;
    return true;
}

void start_reader(TextReader& reader, std::size_t block_size)
{
    reader.block = std::make_unique<unsigned char[]>(block_size + scan_slack);
    // Two words more than the block needs: a record's search may look at the
    // words after the one its start lies in.
    reader.breaks = std::make_unique<std::uint64_t[]>(block_size / 64 + 3);
    reader.block_size = block_size;
    reader.position = reader.end = 0;
    reader.exhausted = false;
    reader.error = 0;
    reader.taken = 0;
    reader.end_mark_offset = -1;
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

PlainRun take_plain_records(TextReader& reader, const bool (&stop_bytes)[256])
{
    PlainRun run;
    if (reader.raw_run_writer == nullptr)
        return run;
    const unsigned char* block = reader.block.get();
    const std::uint64_t* words = reader.breaks.get();
    std::size_t start = reader.position;
    // The bits are taken off a word one by one rather than looked up from
    // each record's start, so that one record's end does not wait for the
    // one before it. In a plain run they come in pairs: a CR, then its LF.
    std::size_t index = start / 64;
    std::uint64_t word = words[index] & (~std::uint64_t{0} << (start % 64));
    for (;;) {
        while (word == 0 && ++index * 64 < reader.end)
            word = words[index];
        if (word == 0)
            break;
        std::size_t at = index * 64 + static_cast<std::size_t>(std::countr_zero(word));
        // A blank line's first byte here is its CR, which no entry begins with.
        if (at - start >= record_limit || at + 1 >= reader.end || block[at] != carriage_return ||
            block[at + 1] != line_feed || stop_bytes[block[start]])
            break;
        word &= word - 1;
        if (at % 64 == 63)
            word = words[++index] & ~std::uint64_t{1};
        else
            word &= word - 1;
        start = at + 2;
        ++run.records;
    }
    run.bytes = block + reader.position;
    run.length = start - reader.position;
    reader.position = start;
    return run;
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
    reader.breaks.reset();
}

}  // namespace teko
