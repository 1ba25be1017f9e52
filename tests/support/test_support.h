// Small helpers shared by the in-memory tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "filter/run_state.h"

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

// A run whose console output lands in `console_bytes`.
struct MemoryRun {
    explicit MemoryRun(bool utf8 = false)
    {
        open_memory_writer(state.console.out, console_bytes);
        state.console.utf8 = utf8;
    }
    std::string console()
    {
        flush_text_writer(state.console.out);
        return console_bytes;
    }

    std::string console_bytes;
    RunState state;
};

}  // namespace teko::test
