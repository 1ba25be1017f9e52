// The wildcard rule of the names TEKO.EXE expands itself, as cmd.exe's own
// commands match them. A pure decision on names already in one case, built
// and tested on every system.
#include "platform/platform.h"

namespace teko::platform {

namespace {

// Whether `name` matches `pattern` exactly as given: '*' takes any run of
// characters, '?' any one.
bool matches_exactly(std::wstring_view name, std::wstring_view pattern)
{
    std::size_t at = 0;
    std::size_t next = 0;
    std::size_t star = std::wstring_view::npos;
    std::size_t star_at = 0;
    while (at < name.size()) {
        if (next < pattern.size() && (pattern[next] == L'?' || pattern[next] == name[at])) {
            ++at;
            ++next;
        } else if (next < pattern.size() && pattern[next] == L'*') {
            star = next++;
            star_at = at;
        } else if (star != std::wstring_view::npos) {
            // The last '*' takes one character more, and matching goes on after it.
            next = star + 1;
            at = ++star_at;
        } else {
            return false;
        }
    }
    while (next < pattern.size() && pattern[next] == L'*')
        ++next;
    return next == pattern.size();
}

}  // namespace

bool wildcard_matches(std::wstring_view name, std::wstring_view pattern)
{
    if (matches_exactly(name, pattern))
        return true;
    // A final ".*" also matches a name that ends there, so *.* takes every
    // file.
    return pattern.ends_with(L".*") && matches_exactly(name, pattern.substr(0, pattern.size() - 2));
}

}  // namespace teko::platform
