// Console output: the program's own texts in the console's encoding, the
// bytes of the input exactly as they came, every line ended the system's way.
// The report goes to standard output; failures and warnings to standard error.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "textio/text_writer.h"

namespace teko {

// How a line the program prints ends on the console: what the system's own
// tools write, so grep, less and Notepad all read it.
#if defined(_WIN32)
constexpr std::string_view console_line_end = "\r\n";
#else
constexpr std::string_view console_line_end = "\n";
#endif

// Standard output and standard error. Program texts are written in UTF-8 in
// the source and go out as Shift_JIS unless the stream's `utf8` is set.
struct Console {
    TextWriter out;
    bool utf8 = false;
    // A terminal shows control bytes as '?', so that no name or log line can
    // move its cursor or forge a line; a file or a pipe gets the bytes.
    bool terminal = false;
    // Redirected output on Windows is one encoding throughout, as its readers
    // expect: with `utf8` unset, the excerpts of a UTF-8 log become CP932.
    bool excerpts_in_cp932 = false;
    // No report lines: headers, summaries, warnings and failures still go out.
    bool quiet = false;
    // Nothing of the program's texts on standard output (console_print,
    // put_program_text), which carries only what a check writes itself;
    // standard error is as ever.
    bool silent = false;
    TextWriter errors;
    bool errors_utf8 = false;
    bool errors_terminal = false;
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

// Writes a program text alone, converted for the console.
void put_program_text(Console& console, std::string_view text);

// Prints a failure or a warning on standard error, standard output flushed
// first so that both read in order where they meet (a terminal, `>out 2>&1`).
void console_warn(Console& console, std::string_view format,
                  std::initializer_list<FormatArgument> arguments = {});

// Prints on standard error without flushing standard output first, for when
// standard output must not be written: it is a file being read.
void console_warn_only(Console& console, std::string_view format,
                       std::initializer_list<FormatArgument> arguments = {});

// A name from the system as a console in UTF-8 (`utf8`) or Shift_JIS can
// show it: a name that is not UTF-8 is read as CP932 on a UTF-8 console, a
// UTF-8 one converted on a Shift_JIS console ('?' for what it lacks).
std::string readable_name(std::string_view name, bool utf8);

// Shows the bytes of `text` that a terminal would act on rather than show
// (C0 controls but TAB, DEL, and in UTF-8 the C1 controls) as '?', in place,
// one '?' a character, so the text takes as many columns as before. Returns
// the new length. Shift_JIS needs no care: none of these bytes ends one of
// its characters.
std::size_t hide_control_bytes(unsigned char* text, std::size_t length, bool utf8);

}  // namespace teko
