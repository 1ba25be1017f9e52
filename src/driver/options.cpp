// The command line read with the system's getopt_long, so options behave as
// in every GNU tool: bundles, "--", options among names, also where
// POSIXLY_CORRECT would make getopt stop at the first name.
#include "driver/options.h"
#include "driver/windows_switches.h"

#include <getopt.h>

#include <string_view>

namespace teko {

namespace {

// The leading '-' hands each name over where it stands (as option 1), so an
// option after a name is obeyed also under POSIXLY_CORRECT, which would
// otherwise end the options at the first name and make "a.LOG -n" clean
// a file named "-n"; "--" still ends them. The ':' after it makes a missing
// argument its own answer, and the messages are the program's own, not
// getopt's.
constexpr char short_options[] = "-:hVnqcbf:";

constexpr option long_options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"quiet", no_argument, nullptr, 'q'},
    {"check", no_argument, nullptr, 'c'},
    {"patterns", required_argument, nullptr, 'f'},
    {"backup", optional_argument, nullptr, 'b'},
    {nullptr, 0, nullptr, 0},
};

// True for a short option that this program has.
bool is_known(int short_option)
{
    return short_option > 1 && short_option != ':' && short_option != '-' &&
           std::string_view(short_options).find(static_cast<char>(short_option)) != std::string_view::npos;
}

// The option getopt_long refused, as the user typed it: a long one whole
// (less any "=value"), a short one as "-x", also from inside a bundle.
std::string refused_option(char** argv, int argc, int refused_short)
{
    // A short option that getopt does not know is always the culprit itself;
    // otherwise the argument just read is a long option.
    if (refused_short != 0 && !is_known(refused_short))
        return std::string("-") + static_cast<char>(refused_short);
    std::string_view last = optind - 1 < argc && optind >= 1 ? argv[optind - 1] : "";
    if (last.starts_with("--"))
        return std::string(last.substr(0, last.find('=')));
    return std::string("-") + static_cast<char>(refused_short);
}

// The words a CONTROL may be, GNU's aliases among them.
struct NamedControl {
    std::string_view word;
    ControlWord control;
};
constexpr NamedControl control_words[] = {
    {"none", ControlWord::no_backups},  {"off", ControlWord::no_backups},   {"simple", ControlWord::simple},
    {"never", ControlWord::simple},     {"existing", ControlWord::existing}, {"nil", ControlWord::existing},
    {"numbered", ControlWord::numbered}, {"t", ControlWord::numbered},
};

// Takes the backup control that `word` names into `options`; `from_environment`
// when it is VERSION_CONTROL's.
void take_control(CallOptions& options, std::string_view word, bool from_environment)
{
    switch (read_control_word(word)) {
    case ControlWord::simple:
        options.backup = BackupControl::simple;
        return;
    case ControlWord::numbered:
        options.backup = BackupControl::numbered;
        return;
    case ControlWord::existing:
        options.backup = BackupControl::existing;
        return;
    case ControlWord::no_backups:
        options.control_refused = true;
        break;
    case ControlWord::invalid:
        break;
    }
    options.invalid_control = word;
    options.control_from_environment = from_environment;
}

}  // namespace

ControlWord read_control_word(std::string_view word)
{
    // An exact word first, then an abbreviation, which must not stand for
    // two different controls ("n": none, never, nil or numbered).
    ControlWord found = ControlWord::invalid;
    bool abbreviated = false;
    for (const NamedControl& named : control_words) {
        if (named.word == word)
            return named.control;
        if (word.empty() || !named.word.starts_with(word))
            continue;
        if (abbreviated && found != named.control)
            return ControlWord::invalid;
        found = named.control;
        abbreviated = true;
    }
    return found;
}

CallOptions parse_options(const std::vector<std::string>& arguments, std::string_view version_control)
{
    CallOptions options;
#if defined(_WIN32)
    // The Windows switches first, read into their dash forms below.
    WindowsSwitches switches = read_windows_switches(arguments);
    options.help = switches.help;
    options.unknown_option = switches.unknown;
    options.missing_argument = switches.missing;
    if (switches.help || !switches.unknown.empty() || !switches.missing.empty())
        return options;
    const std::vector<std::string>& read = switches.arguments;
#else
    const std::vector<std::string>& read = arguments;
#endif
    // getopt_long wants strings it may write, so it works on copies.
    std::vector<std::string> copies = read;
    if (copies.empty())
        copies.emplace_back("teko");
    std::vector<char*> argv;
    for (std::string& copy : copies)
        argv.push_back(copy.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(copies.size());
    optind = 0;  // a fresh scan, also when called a second time
    opterr = 0;
    for (;;) {
        int found = getopt_long(argc, argv.data(), short_options, long_options, nullptr);
        if (found == -1)
            break;
        switch (found) {
        case 1:
            options.names.emplace_back(optarg);
            break;
        case 'h':
            options.help = true;
            return options;
        case 'V':
            options.version = true;
            return options;
        case 'n':
            options.dry_run = true;
            break;
        case 'q':
            options.quiet = true;
            break;
        case 'c':
            options.check = true;
            break;
        case 'f':
            options.pattern_file = optarg;
            break;
        case 'b':
            // As in GNU tools: the option's value, else VERSION_CONTROL,
            // else existing; an empty VERSION_CONTROL is none set.
            if (optarg != nullptr && *optarg != '\0')
                take_control(options, optarg, false);
            else if (!version_control.empty())
                take_control(options, version_control, true);
            else
                options.backup = BackupControl::existing;
            if (is_usage_error(options))
                return options;
            break;
        default:
            // Refused: -f without its file; a known option given a value
            // (--help=x), which GNU answers with '?' and BSD with ':'; or
            // an option this program does not have.
            if (optopt == 'f')
                options.missing_argument = refused_option(argv.data(), argc, optopt);
            else if (is_known(optopt))
                options.unexpected_argument = refused_option(argv.data(), argc, optopt);
            else
                options.unknown_option = refused_option(argv.data(), argc, optopt);
            return options;
        }
    }
    for (int at = optind; at < argc; ++at)
        options.names.emplace_back(argv[static_cast<std::size_t>(at)]);
    if (options.names.size() > 1)
        for (const std::string& name : options.names)
            options.standard_input_among_names = options.standard_input_among_names || name == "-";
    return options;
}

}  // namespace teko
