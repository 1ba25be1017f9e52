// The formatted print to standard output.
#include "textio/console.h"

#include <cstddef>
#include <string>

#include "platform/platform.h"
#include "textio/encoding.h"

namespace teko {

namespace {

void put_padding(Console& console, std::size_t count)
{
    static constexpr char spaces[] = "                                ";
    while (count > 0) {
        std::size_t run = count < sizeof spaces - 1 ? count : sizeof spaces - 1;
        write_bytes(console.out, spaces, run);
        count -= run;
    }
}

void put_argument(Console& console, const FormatArgument& argument, std::size_t width, bool left)
{
    char digits[24];
    std::string converted;
    std::string_view shown = argument.text;
    if (argument.is_name) {
        converted = platform::name_for_console(argument.text, console.utf8);
        shown = converted;
    } else if (argument.is_number) {
        std::size_t at = sizeof digits;
        std::uint64_t value = argument.number;
        do {
            digits[--at] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        shown = std::string_view(digits + at, sizeof digits - at);
    }
    std::size_t padding = shown.size() < width ? width - shown.size() : 0;
    if (!left)
        put_padding(console, padding);
    write_text(console.out, shown.data(), shown.size());
    if (left)
        put_padding(console, padding);
}

}  // namespace

void put_program_text(Console& console, std::string_view text)
{
    if (console.utf8) {
        write_text(console.out, text.data(), text.size());
        return;
    }
    std::string converted;
    utf8_to_shift_jis(text, converted);
    write_text(console.out, converted.data(), converted.size());
}

void console_print(Console& console, std::string_view format,
                   std::initializer_list<FormatArgument> arguments)
{
    const FormatArgument* next = arguments.begin();
    std::size_t at = 0;
    while (at < format.size()) {
        std::size_t percent = format.find('%', at);
        put_program_text(console, format.substr(at, percent - at));
        if (percent == std::string_view::npos)
            return;
        std::size_t cursor = percent + 1;
        bool left = cursor < format.size() && format[cursor] == '-';
        if (left)
            ++cursor;
        std::size_t width = 0;
        while (cursor < format.size() && format[cursor] >= '0' && format[cursor] <= '9')
            width = width * 10 + static_cast<std::size_t>(format[cursor++] - '0');
        if (cursor < format.size() && (format[cursor] == 's' || format[cursor] == 'd') &&
            next != arguments.end())
            put_argument(console, *next++, width, left);
        at = cursor + 1;
    }
}

void print_open_failure(Console& console, std::string_view name)
{
    console_print(console, open_failure_text, {SystemName{name}});
}

}  // namespace teko
