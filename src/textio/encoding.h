// The two encodings TEKO meets: UTF-8, checked by the rules of RFC 3629, and
// CP932, the Shift_JIS of Japanese systems, converted by the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace teko {

// The UTF-8 byte-order mark some editors put before a text's first line.
constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

// The length of the UTF-8 character that begins `bytes`: 1 to 4 when it is
// whole and well formed (no surrogate, no overlong form, nothing past
// U+10FFFF), 0 when it is not, and -1 when it is the well-formed start of a
// character that the end of `bytes` cuts. `length` is at least 1.
int utf8_sequence_length(const unsigned char* bytes, std::size_t length);

// The code point of a character that utf8_sequence_length measured.
std::uint32_t utf8_code_point(const unsigned char* bytes, int length);

// True when every byte is ASCII. Inline and a word at a time: every report
// line on a UTF-8 console asks it, and most excerpts are ASCII.
inline bool is_ascii(const unsigned char* bytes, std::size_t length)
{
    // What a whole word cannot take is taken in loads that overlap what was
    // seen, not a byte at a time.
    std::uint64_t seen = 0;
    if (length >= sizeof seen) {
        std::size_t at = 0;
        std::uint64_t word;
        for (; at + sizeof word <= length; at += sizeof word) {
            std::memcpy(&word, bytes + at, sizeof word);
            seen |= word;
        }
        std::memcpy(&word, bytes + length - sizeof word, sizeof word);
        seen |= word;
    } else if (length >= 4) {
        std::uint32_t first;
        std::uint32_t last;
        std::memcpy(&first, bytes, sizeof first);
        std::memcpy(&last, bytes + length - sizeof last, sizeof last);
        seen = first | last;
    } else {
        for (std::size_t at = 0; at < length; ++at)
            seen |= bytes[at];
    }
    return (seen & 0x8080808080808080u) == 0;
}

// Whether text that arrives in pieces is UTF-8, a character possibly split
// between two pieces; memory stays the same however long the text.
struct Utf8Check {
    bool valid = true;
    bool all_ascii = true;
    unsigned char pending[4] = {};   // the start of a character the piece cut
    std::size_t pending_length = 0;
};

// Takes the next piece of the text.
void check_utf8_piece(Utf8Check& check, const unsigned char* bytes, std::size_t length);

// True when the text so far is whole, well-formed UTF-8.
inline bool utf8_check_passed(const Utf8Check& check)
{
    return check.valid && check.pending_length == 0;
}

// True when `text` is whole, well-formed UTF-8.
inline bool is_utf8(std::string_view text)
{
    Utf8Check check;
    check_utf8_piece(check, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return utf8_check_passed(check);
}

// CP932 bytes that can begin a character of two bytes, and that can end one.
inline bool is_cp932_lead(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
inline bool is_cp932_trail(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// Appends the CP932 form of the UTF-8 `text` to `out`. The characters that
// Japanese systems write two ways (U+301C and U+FF5E, for one) take the
// code CP932 has for them either way. Returns false, appending nothing, when
// some character has no CP932 form.
bool cp932_form(std::string_view text, std::string& out);

// Converts UTF-8 program text to Shift_JIS (CP932), appending to `out`. A
// character with no Shift_JIS form becomes '?', as does every non-ASCII one
// where the system has no converter; returns false when one was met.
bool utf8_to_shift_jis(std::string_view text, std::string& out);

}  // namespace teko
