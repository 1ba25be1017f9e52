// Small helpers shared by the in-memory tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "filter/run_state.h"
#include "textio/console.h"

namespace teko::test {

// A record holding the whole line `line` (its line feed, if any, last), as
// the reader takes it.
inline RecordBuffer record_of(const std::string& line)
{
    TextReader reader;
    open_memory_reader(reader, line);
    RecordBuffer record;
    size_record(record, line.size());
    read_record(reader, record);
    return record;
}

// The pattern file's place as the help-screen fixtures show it.
inline constexpr char help_fixture_pattern_file[] = "/usr/local/bin/teko.cfg";

inline std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(TEKO_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A help-screen fixture ("help.sjis", "help.utf8"; on Windows its own
// "help.windows.*") with its lines ended as the console ends them.
inline std::string help_fixture(const std::string& name)
{
#if defined(_WIN32)
    std::string text = fixture("help.windows." + name.substr(name.find('.') + 1));
#else
    std::string text = fixture(name);
#endif
    std::string lines;
    for (char c : text) {
        if (c == '\n')
            lines += console_line_end;
        else
            lines += c;
    }
    return lines;
}

// A new, empty directory in the system's temporary directory, named
// `prefix` and a random number (mkdtemp is not everywhere).
inline std::filesystem::path make_scratch_directory(const std::string& prefix)
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (;;) {
        std::filesystem::path directory = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
        if (std::filesystem::create_directory(directory))
            return directory;
    }
}

// A run whose console output lands in `console_bytes`, and what it writes
// to standard error in `error_bytes`.
struct MemoryRun {
    explicit MemoryRun(bool utf8 = false)
    {
        open_memory_writer(state.console.out, console_bytes);
        open_memory_writer(state.console.errors, error_bytes);
        state.console.utf8 = state.console.errors_utf8 = utf8;
    }
    std::string console()
    {
        flush_text_writer(state.console.out);
        return console_bytes;
    }
    std::string errors()
    {
        flush_text_writer(state.console.errors);
        return error_bytes;
    }

    std::string console_bytes;
    std::string error_bytes;
    RunState state;
};

}  // namespace teko::test
