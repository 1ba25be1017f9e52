// Console output: the program's own texts in the console's encoding, the
// bytes of the input exactly as they came, every line feed as CR LF.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "textio/text_writer.h"

namespace teko {

// Standard output. Program texts are written in UTF-8 in the source and go
// out as Shift_JIS unless `utf8` is set.
struct Console {
    TextWriter out;
    bool utf8 = false;
};

// A path or other name that came from the system, for "%s": shown the way
// the console can display it (platform::name_for_console), unlike input bytes.
struct SystemName {
    std::string_view text;
};

// One value for a conversion of a format: bytes or a name for "%s", a count
// for "%d".
struct FormatArgument {
    FormatArgument(std::string_view bytes) : text(bytes) {}
    FormatArgument(const std::string& bytes) : text(bytes) {}
    FormatArgument(const char* bytes) : text(bytes) {}
    FormatArgument(SystemName name) : text(name.text), is_name(true) {}
    FormatArgument(std::uint64_t count) : number(count), is_number(true) {}

    std::string_view text;
    std::uint64_t number = 0;
    bool is_number = false;
    bool is_name = false;
};

// Prints `format`, a program text with the conversions "%s" and "%d", each
// taking the next argument. Arguments other than names are passed through
// as bytes.
void console_print(Console& console, std::string_view format,
                   std::initializer_list<FormatArgument> arguments = {});

// Room for the digits of any count.
struct CountDigits {
    char bytes[20];
};

// The decimal digits of `count`, written into `digits`.
inline std::string_view format_count(std::uint64_t count, CountDigits& digits)
{
    char* end = std::to_chars(digits.bytes, digits.bytes + sizeof digits.bytes, count).ptr;
    return std::string_view(digits.bytes, static_cast<std::size_t>(end - digits.bytes));
}

// How a line the program prints ends on the console.
constexpr std::string_view console_line_end = "\r\n";

// Writes a program text alone, converted for the console.
void put_program_text(Console& console, std::string_view text);

}  // namespace teko
