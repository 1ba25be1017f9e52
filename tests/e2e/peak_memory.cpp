// Runs a program as its child and reports the child's peak resident memory.
// A fork counts the parent's pages in the child's peak, so a test process
// cannot measure the program it starts; this small process can.
//
//   teko_peak_memory REPORT_FD PROGRAM [ARGUMENT...]
//
// Writes the peak in KiB to REPORT_FD and ends as the program ended.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argument_count, char** arguments)
{
    if (argument_count < 3)
        return 127;
    int report_fd = std::atoi(arguments[1]);
    pid_t child = fork();
    if (child < 0)
        return 127;
    if (child == 0) {
        close(report_fd);
        execv(arguments[2], arguments + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
    }
    dprintf(report_fd, "%ld", usage.ru_maxrss);
    close(report_fd);
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        std::raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
