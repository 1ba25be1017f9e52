// The formatted print to standard output and standard error.
#include "textio/console.h"

#include <cstddef>
#include <string>

#include "platform/platform.h"
#include "textio/encoding.h"

namespace teko {

namespace {

// One of the console's two streams, as the print sees it.
struct Stream {
    // Held by reference, so a Stream built for one call writes into the Console's own writer and
    // must not outlive it.
    TextWriter& out;
    bool utf8;
    bool terminal;
};

// Writes `text`, each line feed as the console's line end.
void put_lines(TextWriter& out, std::string_view text)
{
    // For "a\nb" this writes "a", the line end, then "b". Text that ends in a line feed leaves an
    // empty rest, which adds nothing.
    for (;;) {
        std::size_t end = text.find('\n');
        write_bytes(out, text.data(), end == std::string_view::npos ? text.size() : end);
        if (end == std::string_view::npos)
            return;
        write_bytes(out, console_line_end.data(), console_line_end.size());
        text.remove_prefix(end + 1);
    }
}

void put_text(const Stream& stream, std::string_view text)
{
    if (stream.utf8) {
        put_lines(stream.out, text);
        return;
    }
    // Converting before the split is sound: the second byte of a Shift_JIS character is at least
    // 0x40, so a line feed found afterwards is a real one. Characters without a form are already
    // '?', so the result is not checked.
    std::string converted;
    utf8_to_shift_jis(text, converted);
    put_lines(stream.out, converted);
}

void put_argument(const Stream& stream, const FormatArgument& argument)
{
    if (argument.is_name) {
        // An empty name is shown as a shell would take it, so that a message
        // about it still names something.
        std::string shown = argument.text.empty() ? "''" : readable_name(argument.text, stream.utf8);
        // This comes after readable_name because the bytes must be judged in the encoding that
        // goes out. A line feed in a name is '?' by now, so put_lines cannot break the line there.
        if (stream.terminal)
            shown.resize(hide_control_bytes(reinterpret_cast<unsigned char*>(shown.data()), shown.size(), stream.utf8));
        put_lines(stream.out, shown);
    } else if (argument.is_number) {
        // The view returned by format_count points into `digits`, which has to live until the
        // write.
        CountDigits digits;
        std::string_view shown = format_count(argument.number, digits);
        write_bytes(stream.out, shown.data(), shown.size());
    } else {
        put_lines(stream.out, argument.text);
    }
}

void print_to(const Stream& stream, std::string_view format, std::initializer_list<FormatArgument> arguments)
{
    const FormatArgument* next = arguments.begin();
    std::size_t at = 0;
    while (at < format.size()) {
        std::size_t percent = format.find('%', at);
        // Without a further '%', `percent` is npos and the count stays huge, so substr takes the
        // whole rest.
        put_text(stream, format.substr(at, percent - at));
        if (percent == std::string_view::npos)
            return;
        char conversion = percent + 1 < format.size() ? format[percent + 1] : '\0';
        // The argument's own kind decides how it is printed, not the letter. Any other pair, or a
        // conversion with no argument left, prints nothing and is skipped.
        if ((conversion == 's' || conversion == 'd') && next != arguments.end())
            put_argument(stream, *next++);
        at = percent + 2;
    }
}

// Reads bytes that are no UTF-8 as CP932, a byte the converter does not take
// as '?', so that every byte of the name still shows as something.
std::string cp932_name_in_utf8(std::string_view name)
{
    std::string shown;
    // A single CP932 byte can need three in UTF-8, as half-width katakana do. `name` only shrinks,
    // so the room suffices for each round.
    std::string room(3 * name.size() + 3, '\0');
    while (!name.empty()) {
        std::size_t written = 0;
        std::size_t taken = platform::cp932_to_utf8(name, room.data(), written);
        shown.append(room.data(), written);
        name.remove_prefix(taken);
        if (!name.empty()) {
            shown.push_back('?');
            // Dropping a byte here moves the loop on even when the converter took none.
            name.remove_prefix(1);
        }
    }
    return shown;
}

}  // namespace

void put_program_text(Console& console, std::string_view text)
{
    if (console.silent)
        return;
    put_text({console.out, console.utf8, console.terminal}, text);
}

void console_print(Console& console, std::string_view format,
                   std::initializer_list<FormatArgument> arguments)
{
    if (console.silent)
        return;
    print_to({console.out, console.utf8, console.terminal}, format, arguments);
}

void console_warn(Console& console, std::string_view format,
                  std::initializer_list<FormatArgument> arguments)
{
    flush_text_writer(console.out);
    print_to({console.errors, console.errors_utf8, console.errors_terminal}, format, arguments);
    flush_text_writer(console.errors);
}

void console_warn_only(Console& console, std::string_view format,
                       std::initializer_list<FormatArgument> arguments)
{
    print_to({console.errors, console.errors_utf8, console.errors_terminal}, format, arguments);
    flush_text_writer(console.errors);
}

std::string readable_name(std::string_view name, bool utf8)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name.data());
    // ASCII reads the same in both encodings, so such a name needs no conversion.
    if (is_ascii(bytes, name.size()))
        return std::string(name);
    bool name_is_utf8 = is_utf8(name);
    if (utf8)
        return name_is_utf8 ? std::string(name) : cp932_name_in_utf8(name);
    if (!name_is_utf8)
        return std::string(name);
    std::string shown;
    utf8_to_shift_jis(name, shown);
    return shown;
}

std::size_t hide_control_bytes(unsigned char* text, std::size_t length, bool utf8)
{
    // `kept` never passes `at`, so writing in place overwrites only bytes already read. In UTF-8,
    // C2 85 41 becomes "?A" and the length returned is 2.
    std::size_t kept = 0;
    for (std::size_t at = 0; at < length; ++at) {
        unsigned char byte = text[at];
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            byte = '?';
        } else if (utf8 && byte == 0xC2 && at + 1 < length && text[at + 1] >= 0x80 && text[at + 1] <= 0x9F) {
            // U+0080 to U+009F: two bytes, one character, one '?'.
            byte = '?';
            ++at;
        }
        text[kept++] = byte;
    }
    return kept;
}

}  // namespace teko
