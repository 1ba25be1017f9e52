// What a console wants, told from names and numbers alone: the encoding from
// the locale's name on POSIX systems or the console's code page on Windows,
// and whether a Windows console closes with TEKO. Pure decisions, built and
// tested on every system.
#include "platform/platform.h"

#include <string>

namespace teko::platform {

namespace {

constexpr unsigned code_page_utf8 = 65001;

}  // namespace

bool console_wants_utf8_for_locale(std::string_view locale)
{
    // Only the name counts, never whether the locale is installed: a minimal
    // system without ja_JP.UTF-8 still has a UTF-8 terminal.
    std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos)
        return true;
    std::string_view codeset = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
    std::string folded;
    for (char c : codeset) {
        if (c == '-' || c == '_')
            continue;
        folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    static constexpr std::string_view shift_jis_names[] = {"sjis", "shiftjis", "cp932", "ms932", "windows31j", "pck"};
    for (std::string_view name : shift_jis_names)
        if (folded == name)
            return false;
    return true;
}

bool console_wants_utf8_for(bool is_console, unsigned code_page)
{
    // A console is written as Unicode (WriteConsoleW), so it takes UTF-8 from
    // the program and shows it whatever its code page. Output redirected from
    // one follows that code page: 65001 asks for UTF-8, any other (and no
    // console at all) gets the Shift_JIS of the logs.
    return is_console || code_page == code_page_utf8;
}

bool console_is_its_own_for(unsigned processes, bool streams_on_console, bool has_window, bool window_visible)
{
    return processes == 1 && streams_on_console && has_window && window_visible;
}

}  // namespace teko::platform
