// Runs the built program the way a user would: from its own bin/ directory
// with the pattern file beside it, in a work directory of its own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace teko::e2e {

namespace fs = std::filesystem;

// Texts the program prints, as Shift_JIS bytes (LC_ALL=C) and as UTF-8.
std::string shift_jis(const std::string& utf8);

// The bytes of a file, and of a fixture file.
std::string read_file(const fs::path& path);
std::string fixture(const std::string& name);

struct RunResult {
    int status = -1;      // exit status, or -1 when the program did not exit normally
    int signal = 0;       // the signal that ended it, if any
    std::string out;      // everything it wrote to standard output
};

struct RunOptions {
    std::string locale = "C";
    long file_size_limit = -1;   // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored; -1 for none
    int umask = 022;
    std::string program = {};    // what to execute instead of bin/teko, e.g. a link to it
    std::string argument_0 = {}; // argv[0] when it should differ from the executed path
};

// A scratch tree: root/bin/teko with root/bin/teko.cfg, and root/work as the
// current directory of every run. Removed with everything in it at the end.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& root() const { return root_; }
    const fs::path& work() const { return work_; }
    const fs::path& program() const { return program_; }
    fs::path pattern_path() const { return root_ / "bin" / "teko.cfg"; }

    void write_patterns(const std::string& bytes) const;

    // Files relative to the work directory.
    void write(const fs::path& name, const std::string& bytes) const;
    std::string read(const fs::path& name) const;
    bool exists(const fs::path& name) const;

    RunResult run(const std::vector<std::string>& arguments, const RunOptions& options = {}) const;

private:
    fs::path root_;
    fs::path work_;
    fs::path program_;
};

}  // namespace teko::e2e
