// Small helpers shared by the in-memory tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "filter/run_state.h"

namespace teko::test {

inline RecordBuffer record_of(const std::string& bytes)
{
    RecordBuffer record;
    bytes.copy(reinterpret_cast<char*>(record.bytes), bytes.size());
    record.length = bytes.size();
    return record;
}

inline std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(TEKO_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
