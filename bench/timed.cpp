// Runs a command and writes "SECONDS PEAK_RSS_KB EXIT_STATUS CPU_SECONDS" to
// a result file, so the command's own output can go wherever the caller sends it.
// The wall time comes from a monotonic clock; the peak resident set size is
// the command's own, from the rusage of its wait, and so is the processor
// time, user and system, of all its threads.
//
//   timed RESULT_FILE COMMAND [ARGUMENT...]
#include <chrono>
#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The shell's convention: a signal's number plus 128.
int Exit_status(int wait_status)
{
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : 255;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: timed RESULT_FILE COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("timed: fork");
        return 1;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror("timed: exec");
        _exit(127);
    }
    int wait_status = 0;
    struct rusage usage {};
    if (wait4(child, &wait_status, 0, &usage) != child) {
        std::perror("timed: wait");
        return 1;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const int status = Exit_status(wait_status);
    // Opened only now, so that the command inherits no descriptor of it.
    std::FILE* const result = std::fopen(argv[1], "w");
    if (result == nullptr) {
        std::fprintf(stderr, "timed: cannot create %s\n", argv[1]);
        return 1;
    }
    const double cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::fprintf(result, "%.6f %ld %d %.6f\n", elapsed.count(), usage.ru_maxrss, status, cpu_seconds);
    if (std::fclose(result) != 0) {
        std::fprintf(stderr, "timed: cannot write %s\n", argv[1]);
        return 1;
    }
    return status;
}
