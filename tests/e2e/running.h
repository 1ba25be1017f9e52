// A run of the program that a test watches while it goes on: its standard
// output is a pipe the test reads only when it chooses, so the program can be
// held mid-run, blocked on a full pipe, for as long as the test needs.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

#include "harness.h"

namespace teko::e2e {

class Running {
public:
    // Starts the program as Scratch::run would, without waiting for it.
    // With `measure_peak` it runs under a small helper that measures its
    // peak memory.
    Running(const Scratch& scratch, const std::vector<std::string>& arguments, const RunOptions& options = {},
            bool measure_peak = false);
    // A program still running when the test ends is killed and reaped.
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // Reads standard output until at least `count` bytes have come in all;
    // false when the program closed it first.
    bool read_at_least(std::size_t count);

    // Sends `signal` to the program.
    void send(int signal);

    // Closes the test's end of standard output, as a pager that quits would.
    void close_output();

    // Reads the rest of standard output and standard error, and waits for
    // the program to end.
    RunResult finish();

    // The program's peak resident memory in KiB, known after finish() when
    // it was measured; -1 otherwise.
    long peak_kib() const { return peak_kib_; }

private:
    pid_t child_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int peak_fd_ = -1;
    std::string out_;
    long peak_kib_ = -1;
};

}  // namespace teko::e2e
