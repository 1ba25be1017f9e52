// UTF-8 to Shift_JIS for the program's own texts. Only the characters those
// texts use are known; the table is generated from the sources.
#include "textio/console.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace teko {

namespace {

struct ShiftJisCode {
    std::uint32_t code_point;
    unsigned char lead;
    unsigned char trail;
};

constexpr ShiftJisCode table[] = {
#include "textio/shift_jis_table.inc"
};

// Decodes one UTF-8 sequence at `at`, advancing it; malformed bytes decode
// as themselves one at a time so nothing is lost silently.
std::uint32_t next_code_point(std::string_view text, std::size_t& at)
{
    unsigned char first = static_cast<unsigned char>(text[at++]);
    int extra = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
    std::uint32_t value = extra == 3 ? first & 0x07u : extra == 2 ? first & 0x0Fu : extra == 1 ? first & 0x1Fu : first;
    if (at + static_cast<std::size_t>(extra) > text.size())
        return 0xFFFD;
    for (int i = 0; i < extra; ++i)
        value = value << 6 | (static_cast<unsigned char>(text[at++]) & 0x3Fu);
    return value;
}

}  // namespace

bool utf8_to_shift_jis(std::string_view text, std::string& out)
{
    bool complete = true;
    std::size_t at = 0;
    while (at < text.size()) {
        std::uint32_t code = next_code_point(text, at);
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code >= 0xFF61 && code <= 0xFF9F) {
            out.push_back(static_cast<char>(code - 0xFF61 + 0xA1));
        } else {
            auto found = std::lower_bound(std::begin(table), std::end(table), code,
                                          [](const ShiftJisCode& row, std::uint32_t key) { return row.code_point < key; });
            if (found != std::end(table) && found->code_point == code) {
                out.push_back(static_cast<char>(found->lead));
                out.push_back(static_cast<char>(found->trail));
            } else {
                out.push_back('?');
                complete = false;
            }
        }
    }
    return complete;
}

}  // namespace teko
