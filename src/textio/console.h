// Console output: the program's own texts in the console's encoding, the
// bytes of the input exactly as they came, every line feed as CR LF.
#pragma once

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

// Prints `format`, a program text with the conversions "%s", "%-Ns", "%d" and
// "%Nd", each taking the next argument. Arguments other than names are passed
// through as bytes and count one column a byte; padding never cuts.
void console_print(Console& console, std::string_view format,
                   std::initializer_list<FormatArgument> arguments = {});

// The file could not be opened: one text for every file, used as it stands.
inline constexpr std::string_view open_failure_text = "%sはオープンできません\n";

// The open-failure message, one text for every file that cannot be opened;
// `name` is shown as a SystemName.
void print_open_failure(Console& console, std::string_view name);

// Writes a program text alone, converted for the console.
void put_program_text(Console& console, std::string_view text);

}  // namespace teko
