// The formatted print to standard output.
#include "textio/console.h"

#include <cstddef>
#include <string>

#include "platform/platform.h"
#include "textio/encoding.h"

namespace teko {

namespace {

void put_argument(Console& console, const FormatArgument& argument)
{
    if (argument.is_name) {
        std::string converted = platform::name_for_console(argument.text, console.utf8);
        write_text(console.out, converted.data(), converted.size());
    } else if (argument.is_number) {
        CountDigits digits;
        std::string_view shown = format_count(argument.number, digits);
        write_bytes(console.out, shown.data(), shown.size());
    } else {
        write_text(console.out, argument.text.data(), argument.text.size());
    }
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
        char conversion = percent + 1 < format.size() ? format[percent + 1] : '\0';
        if ((conversion == 's' || conversion == 'd') && next != arguments.end())
            put_argument(console, *next++);
        at = percent + 2;
    }
}

}  // namespace teko
