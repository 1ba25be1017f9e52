// The slash switches of the Windows build, turned into the dash options
// that parse_options reads. Built on every system, so that the host's unit
// tests read them too; only the Windows build's parse_options calls it.
#include "driver/windows_switches.h"

#include <string_view>

namespace teko {

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One '/' followed by a letter or '?': "//server" and "/1" are names.
bool is_switch(std::string_view argument)
{
    return argument.size() >= 2 && argument[0] == '/' && (is_letter(argument[1]) || argument[1] == '?');
}

// Whether the dash option `argument` takes the next argument as its file:
// -f, a bundle that ends in f (-qf), or --patterns without "=" (the option
// reader also takes a prefix of it, --pat).
bool takes_next(std::string_view argument)
{
    if (argument.starts_with("--")) {
        std::string_view name = argument.substr(2);
        return name.size() >= 1 && name.find('=') == std::string_view::npos &&
               std::string_view("patterns").starts_with(name);
    }
    if (argument.size() < 2 || argument[0] != '-')
        return false;
    // In a bundle the first f takes the rest as its file, or the next argument.
    std::size_t f = argument.find('f', 1);
    return f == argument.size() - 1;
}

}  // namespace

WindowsSwitches read_windows_switches(const std::vector<std::string>& arguments)
{
    WindowsSwitches read;
    bool file_next = false;
    bool names_only = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (at == 0 || names_only || file_next) {
            read.arguments.push_back(argument);
            file_next = false;
            continue;
        }
        if (argument == "--") {
            names_only = true;
            read.arguments.push_back(argument);
            continue;
        }
        if (argument == "\\?" || argument == "-?") {
            read.help = true;
            return read;
        }
        if (!is_switch(argument)) {
            file_next = takes_next(argument);
            read.arguments.push_back(argument);
            continue;
        }
        char letter = lower(argument[1]);
        if (argument.size() == 2) {
            switch (letter) {
            case '?':
            case 'h':
                read.help = true;
                return read;
            case 'n':
            case 'c':
            case 'q':
                read.arguments.push_back(std::string("-") + letter);
                continue;
            case 'v':
                read.arguments.push_back("-V");
                continue;
            case 'f':
                if (at + 1 == arguments.size()) {
                    read.missing = argument;
                    return read;
                }
                read.arguments.push_back("-f");
                file_next = true;
                continue;
            default:
                break;
            }
        } else if (letter == 'f' && argument[2] == ':') {
            if (argument.size() == 3) {
                read.missing = argument;
                return read;
            }
            // Its own argument: a file whose name begins with '-' stays a name.
            read.arguments.push_back("-f");
            read.arguments.push_back(argument.substr(3));
            continue;
        }
        read.unknown = argument;
        return read;
    }
    return read;
}

}  // namespace teko
