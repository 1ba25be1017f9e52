// UTF-8 checked by hand, CP932 through the platform's converter.
#include "textio/encoding.h"

#include <cstring>

#include "platform/platform.h"

namespace teko {

namespace {

// Characters Japanese systems write two ways, and the one of each pair
// that CP932's code reads back as: the first of each pair is what JIS and
// Apple systems write, the second what Windows writes.
struct TwoWays {
    std::string_view other;
    std::string_view cp932;
};
constexpr TwoWays two_ways[] = {
    {"\u301C", "\uFF5E"},  // wave dash, full-width tilde: 0x8160
    {"\u2016", "\u2225"},  // double vertical line, parallel to: 0x8161
    {"\u2212", "\uFF0D"},  // minus sign, full-width hyphen-minus: 0x817C
    {"\u00A2", "\uFFE0"},  // cent sign: 0x8191
    {"\u00A3", "\uFFE1"},  // pound sign: 0x8192
    {"\u00AC", "\uFFE2"},  // not sign: 0x81CA
};

}  // namespace

int utf8_sequence_length(const unsigned char* bytes, std::size_t length)
{
    unsigned char first = bytes[0];
    if (first < 0x80)
        return 1;
    int size;
    unsigned char low = 0x80;   // the range the second byte must lie in
    unsigned char high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        size = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        size = 3;
        if (first == 0xE0)
            low = 0xA0;   // overlong below it
        else if (first == 0xED)
            high = 0x9F;  // surrogates above it
    } else if (first >= 0xF0 && first <= 0xF4) {
        size = 4;
        if (first == 0xF0)
            low = 0x90;
        else if (first == 0xF4)
            high = 0x8F;  // past U+10FFFF above it
    } else {
        return 0;
    }
    for (int at = 1; at < size; ++at) {
        if (static_cast<std::size_t>(at) == length)
            return -1;
        unsigned char byte = bytes[at];
        if (at == 1 ? byte < low || byte > high : byte < 0x80 || byte > 0xBF)
            return 0;
    }
    return size;
}

std::uint32_t utf8_code_point(const unsigned char* bytes, int length)
{
    static constexpr unsigned char first_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::uint32_t value = bytes[0] & first_bits[length];
    for (int at = 1; at < length; ++at)
        value = value << 6 | (bytes[at] & 0x3Fu);
    return value;
}

void check_utf8_piece(Utf8Check& check, const unsigned char* bytes, std::size_t length)
{
    std::size_t at = 0;
    // First the character the last piece began, a byte at a time; it is
    // decided by its fourth byte at the latest.
    while (check.valid && check.pending_length > 0 && check.pending_length < sizeof check.pending && at < length) {
        check.pending[check.pending_length++] = bytes[at++];
        int size = utf8_sequence_length(check.pending, check.pending_length);
        if (size == 0)
            check.valid = false;
        else if (size > 0)
            check.pending_length = 0;
    }
    while (check.valid && at < length) {
        if (bytes[at] >= 0x80)
            check.all_ascii = false;
        int size = utf8_sequence_length(bytes + at, length - at);
        if (size == 0) {
            check.valid = false;
        } else if (size < 0) {
            std::memcpy(check.pending, bytes + at, length - at);
            check.pending_length = length - at;
            at = length;
        } else {
            at += static_cast<std::size_t>(size);
        }
    }
}

bool cp932_form(std::string_view text, std::string& out)
{
    std::string unified(text);
    for (const TwoWays& pair : two_ways)
        for (std::size_t at = unified.find(pair.other); at != std::string::npos; at = unified.find(pair.other, at))
            unified.replace(at, pair.other.size(), pair.cp932);
    return platform::utf8_to_cp932(unified, out);
}

bool utf8_to_shift_jis(std::string_view text, std::string& out)
{
    if (platform::utf8_to_cp932(text, out))
        return true;
    // A character at a time, so that one without a form costs only itself.
    bool complete = true;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        int size = utf8_sequence_length(bytes + at, text.size() - at);
        std::size_t length = size > 0 ? static_cast<std::size_t>(size) : 1;
        if (bytes[at] < 0x80) {
            out.push_back(text[at]);
        } else if (!platform::utf8_to_cp932(text.substr(at, length), out)) {
            out.push_back('?');
            complete = false;
        }
        at += length;
    }
    return complete;
}

}  // namespace teko
