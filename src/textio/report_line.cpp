// Report lines, built where they are written: when most lines are deleted,
// they are the program's main output.
#include "textio/report_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "textio/encoding.h"
#include "textio/utf8_excerpt.h"

namespace teko {

namespace {

// Columns of the line number: "%5d". Longer numbers stand as they are.
constexpr std::size_t number_width = 5;

// The longest report line: a number of 20 digits, ": ", the excerpt as a
// UTF-8 console may need it, and the line end.
constexpr std::size_t longest_report_line =
    sizeof(CountDigits::bytes) + 2 + utf8_excerpt_capacity(excerpt_width) + console_line_end.size();

// Two digits a step, in 32 bits once the number fits them: a report line
// may come for every line read, and the number's digits cost more than the
// rest of the line without it (measured with callgrind on the benchmark's
// log with every other line deleted: 163 instructions a report line digit
// by digit, 133 two at a time).
constexpr char digit_pairs[] = "00010203040506070809101112131415161718192021222324"
                               "25262728293031323334353637383940414243444546474849"
                               "50515253545556575859606162636465666768697071727374"
                               "75767778798081828384858687888990919293949596979899";

// Digits of `n` in decimal (1 for 0): the bits give the power of ten below
// or at it, and one comparison settles which.
std::size_t decimal_digits(std::uint64_t n)
{
    static constexpr auto tens = [] {
        std::array<std::uint64_t, 20> all{};
        std::uint64_t power = 1;
        for (std::uint64_t& ten : all) {
            ten = power;
            power *= 10;
        }
        return all;
    }();
    auto guess = static_cast<std::size_t>((std::bit_width(n | 1) * 1233) >> 12);
    return std::max<std::size_t>(guess + 1 - (n < tens[guess] ? 1 : 0), 1);
}

}  // namespace

void print_report_line(Console& console, std::uint64_t line_number, const Excerpt& excerpt)
{
    if (console.quiet)
        return;
    TextWriter& out = console.out;
    unsigned char spare[longest_report_line];
    bool in_place = out.block_size >= longest_report_line;
    unsigned char* line = in_place ? reserve_bytes(out, longest_report_line) : spare;
    // The number right-aligned in its columns, its digits stored where they
    // stand, from the right: built apart and copied in, the copy would read
    // back bytes just stored in other widths, which stalled on a third of
    // this function's samples.
    std::size_t at = std::max(decimal_digits(line_number), number_width);
    std::memset(line, ' ', number_width);
    unsigned char* digit = line + at;
    std::uint64_t rest = line_number;
    while (rest > 0xFFFFFFFFu) {
        digit -= 2;
        std::memcpy(digit, digit_pairs + 2 * (rest % 100), 2);
        rest /= 100;
    }
    auto small = static_cast<std::uint32_t>(rest);
    while (small >= 10) {
        digit -= 2;
        std::memcpy(digit, digit_pairs + 2 * (small % 100), 2);
        small /= 100;
    }
    if (small != 0 || digit == line + at)
        *--digit = static_cast<unsigned char>('0' + small);
    line[at++] = ':';
    line[at++] = ' ';
    unsigned char* field = line + at;
    // ASCII reads the same in both encodings, and is most of what is deleted.
    // The excerpt is tested where it stands, not in the line just built:
    // reading back bytes stored a moment ago in other widths stalls.
    std::size_t converted = 0;
    if (console.utf8 && !is_ascii(excerpt.bytes, excerpt.length)) {
        at += utf8_excerpt(excerpt.bytes, excerpt.length, excerpt.cut, excerpt_width, reinterpret_cast<char*>(field));
    } else if (console.excerpts_in_cp932 && !is_ascii(excerpt.bytes, excerpt.length) &&
               cp932_excerpt(excerpt.bytes, excerpt.length, excerpt.cut, excerpt_width, reinterpret_cast<char*>(field),
                             converted)) {
        at += converted;
    } else {
        std::memset(field, ' ', excerpt_width);
        std::memcpy(field, excerpt.bytes, excerpt.length);
        at += excerpt_width;
    }
    // A log's bytes must not move a terminal's cursor or forge a line there;
    // redirected output keeps them.
    if (console.terminal)
        at = static_cast<std::size_t>(field - line) +
             hide_control_bytes(field, at - static_cast<std::size_t>(field - line), console.utf8);
    std::memcpy(line + at, console_line_end.data(), console_line_end.size());
    at += console_line_end.size();
    if (in_place)
        commit_bytes(out, at);
    else
        write_bytes(out, spare, at);
}

}  // namespace teko
