// The switches of a Windows command line (/n, /f:FILE, /?) read into the
// dash forms the option reader knows, so that a switch is never taken for a
// name (on Windows "/n" is also the file \n in the drive's root).
#pragma once

#include <string>
#include <vector>

namespace teko {

// What the switches of a command line come to.
struct WindowsSwitches {
    std::vector<std::string> arguments;  // the line, element 0 first, every switch in its dash form
    bool help = false;                   // /?, \?, /h or -? came before any refused switch
    std::string unknown;                 // a switch this program does not have, as typed
    std::string missing;                 // /f with no file after it, or /f: with an empty one
};

// Before "--", an argument of one '/' and a letter or '?' is a switch,
// wherever it stands, read without regard to case: /?, /h, /n, /c, /q, /V,
// /f FILE and /f:FILE stand for -h, -h, -n, -c, -q, -V, -f FILE; any other
// (/x, /nq, /dry-run, /fx.cfg) is refused. "\?" asks for help as "/?"
// does. The argument that an option takes as its file is never a switch.
// Reading stops at help or at the first refused switch.
WindowsSwitches read_windows_switches(const std::vector<std::string>& arguments);

}  // namespace teko
