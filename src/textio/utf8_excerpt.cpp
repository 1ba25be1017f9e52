// Report excerpts for a UTF-8 console, and for output that is CP932
// throughout. The log's own bytes decide: UTF-8 passes to a UTF-8 console and
// is converted for CP932, anything else is taken for the Shift_JIS of the
// logs (CP932).
#include "textio/utf8_excerpt.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/platform.h"
#include "textio/encoding.h"

namespace teko {

namespace {

struct WidthRange {
    std::uint32_t first;
    std::uint32_t last;
    int columns;
};

constexpr WidthRange width_ranges[] = {
#include "textio/char_width_table.inc"
};

// Measures `bytes` as UTF-8: false when they are not. Otherwise `shown`
// gets the bytes to show (a character cut by the end of a cut excerpt is
// left out) and `columns` their width on a terminal.
bool measure_utf8(const unsigned char* bytes, std::size_t length, bool cut, std::size_t& shown, std::size_t& columns)
{
    shown = 0;
    columns = 0;
    while (shown < length) {
        int size = utf8_sequence_length(bytes + shown, length - shown);
        if (size < 0 && cut)
            return true;
        if (size <= 0)
            return false;
        columns += static_cast<std::size_t>(terminal_columns(utf8_code_point(bytes + shown, size)));
        shown += static_cast<std::size_t>(size);
    }
    return true;
}

// The end of the run of bytes from `at` that form whole CP932 characters by
// their shape alone; the converter decides whether each is one it knows.
std::size_t cp932_run_end(const unsigned char* bytes, std::size_t length, std::size_t at)
{
    while (at < length) {
        unsigned char byte = bytes[at];
        if (byte < 0x80 || (byte >= 0xA1 && byte <= 0xDF))
            ++at;
        else if (is_cp932_lead(byte) && at + 1 < length && is_cp932_trail(bytes[at + 1]))
            at += 2;
        else
            break;
    }
    return at;
}

// Writes `bytes` read as CP932, one column a byte; returns the bytes written.
std::size_t write_cp932(const unsigned char* bytes, std::size_t length, bool cut, char* out)
{
    std::size_t written = 0;
    std::size_t at = 0;
    while (at < length) {
        std::size_t end = cp932_run_end(bytes, length, at);
        std::size_t produced = 0;
        at += platform::cp932_to_utf8(
            std::string_view(reinterpret_cast<const char*>(bytes) + at, end - at), out + written, produced);
        written += produced;
        if (at == length)
            break;
        // A byte that begins no character the converter knows. ASCII always
        // passes, even where the system has no CP932 converter. The bytes
        // 0x80, 0xA0 and 0xFD to 0xFF are characters on one system and not
        // on another, so they are no character here. The byte after it is
        // read on its own.
        unsigned char byte = bytes[at];
        bool trail_cut = cut && at + 1 == length && is_cp932_lead(byte);
        out[written++] = byte < 0x80 ? static_cast<char>(byte) : trail_cut ? ' ' : '?';
        ++at;
    }
    return written;
}

}  // namespace

int terminal_columns(std::uint32_t code_point)
{
    if (code_point < width_ranges[0].first)
        return 1;
    auto found = std::upper_bound(std::begin(width_ranges), std::end(width_ranges), code_point,
                                  [](std::uint32_t key, const WidthRange& range) { return key < range.first; });
    --found;
    return code_point <= found->last ? found->columns : 1;
}

std::size_t utf8_excerpt(const unsigned char* bytes, std::size_t length, bool cut, std::size_t width, char* out)
{
    std::size_t written;
    std::size_t columns;
    if (measure_utf8(bytes, length, cut, written, columns)) {
        std::memcpy(out, bytes, written);
    } else {
        written = write_cp932(bytes, length, cut, out);
        columns = length;
    }
    std::size_t padding = columns < width ? width - columns : 0;
    std::memset(out + written, ' ', padding);
    return written + padding;
}

bool cp932_excerpt(const unsigned char* bytes, std::size_t length, bool cut, std::size_t width, char* out,
                   std::size_t& written)
{
    std::size_t shown;
    std::size_t columns;
    if (!measure_utf8(bytes, length, cut, shown, columns))
        return false;
    written = 0;
    std::size_t at = 0;
    while (at < shown) {
        auto size = static_cast<std::size_t>(utf8_sequence_length(bytes + at, shown - at));
        if (bytes[at] < 0x80) {
            out[written++] = static_cast<char>(bytes[at]);
        } else {
            std::size_t form = platform::utf8_character_to_cp932(
                std::string_view(reinterpret_cast<const char*>(bytes) + at, size), out + written);
            if (form == 0)
                out[written++] = '?';
            written += form;
        }
        at += size;
    }
    std::size_t padding = written < width ? width - written : 0;
    std::memset(out + written, ' ', padding);
    written += padding;
    return true;
}

}  // namespace teko
