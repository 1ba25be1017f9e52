// Starting the program without waiting for it, and ending it on demand.
#include "running.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace teko::e2e {

// Runs a program in a child process with its output on pipes, and lets the caller decide how fast
// those pipes are emptied. The constructor prepares the arguments and environment, forks, and
// applies every option in the child before execve; the parent keeps only the read ends. Output
// read early by read_at_least and the rest read by finish gather in the same out_ string, so the
// result holds it whole. A descriptor or process id of -1 means closed or already reaped, and the
// other methods and the destructor go by that.
Running::Running(const Scratch& scratch, const std::vector<std::string>& arguments, const RunOptions& options,
                 bool measure_peak)
{
    // A pipe rather than a file, so a file size limit set for the program
    // does not cut what it prints.
    int out_pipe[2];
    int err_pipe[2];
    int peak_pipe[2] = {-1, -1};
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || (measure_peak && pipe(peak_pipe) != 0))
        throw std::runtime_error("pipe failed");
    std::string executed = options.program.empty() ? scratch.program().string() : options.program;
    std::vector<std::string> argv_strings = {options.argument_0.empty() ? executed : options.argument_0};
#if defined(TEKO_EMULATOR)
    // The emulator is what runs; it takes the program as its first argument.
    argv_strings = {TEKO_EMULATOR, executed};
    executed = TEKO_EMULATOR;
#endif
    // With the pipe's write end at descriptor 8 and one argument a.LOG, the child's list becomes
    // helper, "8", program, a.LOG. The child leaves that descriptor open, since the helper knows
    // it only by number.
    if (measure_peak) {
        // The helper runs the program by the path it is given first.
        argv_strings[0] = executed;
        argv_strings.insert(argv_strings.begin(), {TEKO_PEAK_MEMORY, std::to_string(peak_pipe[1])});
        executed = TEKO_PEAK_MEMORY;
    }
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    // These pointers reach into argv_strings, which must not change from here until execve.
    std::vector<char*> argv;
    for (std::string& s : argv_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // The program gets this list in place of the test's own environment, so a variable it needs
    // has to be added here or through the options.
    std::vector<std::string> environment = {"LC_ALL=" + options.locale, "PATH=/usr/bin:/bin"};
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
#if defined(TEKO_EMULATOR)
    // Where the emulator keeps its state, and how quiet it is.
    for (const char* name : {"HOME", "WINEPREFIX", "WINEDEBUG", "WINESERVER"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
#endif
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    child_ = fork();
    if (child_ < 0)
        throw std::runtime_error("fork failed");
    // In the child a failure must leave through _exit: an exception would let a second copy of the
    // test carry on. The test sees such a failure as status 127.
    if (child_ == 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (measure_peak)
            close(peak_pipe[0]);
        fs::path directory = options.directory.empty() ? scratch.work() : options.directory;
        if (dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0 || chdir(directory.c_str()) != 0)
            _exit(127);
        close(out_pipe[1]);
        close(err_pipe[1]);
        // The chdir above comes first, so relative redirection names start from the program's
        // directory. O_APPEND lets output and errors share one file without overwriting each
        // other. The pipe then has no writer left here, and the test reads an empty stream.
        if (!options.output.empty()) {
            int file = open(options.output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (file < 0 || dup2(file, 1) < 0)
                _exit(127);
            close(file);
        }
        if (!options.errors.empty()) {
            int file = open(options.errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (file < 0 || dup2(file, 2) < 0)
                _exit(127);
            close(file);
        }
        if (!options.input.empty()) {
            int file = open(options.input.c_str(), O_RDONLY);
            if (file < 0)
                _exit(127);
            if (options.input_through_pipe) {
                int feed[2];
                if (pipe(feed) != 0)
                    _exit(127);
                // The feeder is a child of the process that becomes the program, so the test's
                // waitpid does not meet it.
                if (fork() == 0) {
                    // Holding none of the test's pipes, it cannot keep the
                    // test waiting once the program is gone.
                    close(feed[0]);
                    close(1);
                    close(2);
                    char buffer[65536];
                    for (ssize_t got; (got = read(file, buffer, sizeof buffer)) > 0;)
                        if (write(feed[1], buffer, static_cast<std::size_t>(got)) != got)
                            _exit(1);
                    _exit(0);
                }
                // A write end left open here would keep the program from ever seeing the end of
                // its input.
                close(feed[1]);
                close(file);
                file = feed[0];
            }
            if (dup2(file, 0) < 0)
                _exit(127);
            close(file);
        }
        // New descriptors take the lowest free number. With the three streams closed and two
        // inherited descriptors asked for, /dev/null lands on 0 and 1.
        if (options.close_standard_streams)
            for (int fd = 0; fd <= 2; ++fd)
                close(fd);
        // As a shell or a daemon may leave them, open across the exec.
        for (int count = 0; count < options.inherited_descriptors; ++count)
            if (open("/dev/null", O_RDONLY) < 0)
                _exit(127);
        umask(static_cast<mode_t>(options.umask));
        // The test may close its end on purpose; the program must meet that
        // as a shell's pipeline would.
        signal(SIGPIPE, SIG_DFL);
        // The program must see to SIGXFSZ itself; wine's loader does not.
        signal(SIGXFSZ, SIG_DFL);
#if defined(TEKO_EMULATOR)
        // An ignored signal stays ignored across execve, so a write past the size limit fails with
        // an error instead of ending the emulator.
        signal(SIGXFSZ, SIG_IGN);
#endif
        // A negative limit means none is set, while 0 is a real limit. These come after the
        // redirections, so a small open files limit does not stop the opens above; 16 allows new
        // descriptors 0 to 15.
        if (options.file_size_limit >= 0) {
            rlimit limit = {static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.address_space_limit >= 0) {
            rlimit limit = {static_cast<rlim_t>(options.address_space_limit), static_cast<rlim_t>(options.address_space_limit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (options.open_files_limit >= 0) {
            rlimit limit = {static_cast<rlim_t>(options.open_files_limit), static_cast<rlim_t>(options.open_files_limit)};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        // Groups go first and the user last, because after setuid gives up root the group calls
        // would be refused. The same number serves as user and group.
        if (options.user >= 0) {
            gid_t group = static_cast<gid_t>(options.user);
            if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(static_cast<uid_t>(options.user)) != 0)
                _exit(127);
        }
        execve(executed.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held a write end, its reads would never come to end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    if (measure_peak) {
        close(peak_pipe[1]);
        peak_fd_ = peak_pipe[0];
    }
}

Running::~Running()
{
    // Only a child that finish has not reaped is still recorded here.
    if (child_ > 0) {
        kill(child_, SIGKILL);
        close_output();
        while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    close_output();
    if (err_fd_ >= 0)
        close(err_fd_);
    if (peak_fd_ >= 0)
        close(peak_fd_);
}

bool Running::read_at_least(std::size_t count)
{
    char buffer[65536];
    // The count covers everything since the start: with 6 bytes held and 10 asked for, 4 more are
    // enough. A read may bring more than that, and the surplus stays in out_ for later calls.
    while (out_.size() < count && out_fd_ >= 0) {
        ssize_t got = ::read(out_fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out_.append(buffer, static_cast<std::size_t>(got));
    }
    return out_.size() >= count;
}

void Running::send(int signal)
{
    // After finish the id is -1, and kill with -1 would signal every process the test may reach.
    if (child_ > 0)
        kill(child_, signal);
}

void Running::close_output()
{
    if (out_fd_ >= 0)
        close(out_fd_);
    out_fd_ = -1;
}

RunResult Running::finish()
{
    // Both streams at once: a program that fills the one not being read
    // would wait on it for ever, and the test with it.
    RunResult result;
    char buffer[65536];
    while (out_fd_ >= 0 || err_fd_ >= 0) {
        // poll skips an entry whose descriptor is negative, so a closed stream can keep its place.
        pollfd streams[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
        if (poll(streams, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (pollfd& stream : streams) {
            // A hang-up may arrive without POLLIN, so any event leads to a read, which takes what
            // is left before it returns 0.
            if (stream.fd < 0 || stream.revents == 0)
                continue;
            ssize_t got = ::read(stream.fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got > 0) {
                (stream.fd == out_fd_ ? out_ : result.err).append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (stream.fd == out_fd_) {
                close_output();
            } else {
                close(err_fd_);
                err_fd_ = -1;
            }
        }
    }
    // Waiting comes after draining, as a program blocked on a full pipe would never exit.
    int wait_status = 0;
    while (waitpid(child_, &wait_status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    if (peak_fd_ >= 0) {
        // The last byte stays zero to end the text for atol.
        char digits[32] = {};
        ssize_t got = ::read(peak_fd_, digits, sizeof digits - 1);
        peak_kib_ = got > 0 ? std::atol(digits) : -1;
        close(peak_fd_);
        peak_fd_ = -1;
    }
    if (WIFEXITED(wait_status))
        result.status = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status))
        result.signal = WTERMSIG(wait_status);
    result.out = out_;
    return result;
}

}  // namespace teko::e2e
