// Runs the built dendsum in a temporary directory of its own, as a user
// would, for the end-to-end and fault tests: its console, exit status and
// peak memory, and the files it leaves.
#ifndef DENDSUM_TESTS_SUPPORT_BINARY_TEST_H
#define DENDSUM_TESTS_SUPPORT_BINARY_TEST_H

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/files.h"

// A run that takes longer than this has hung.
constexpr unsigned hang_seconds = 300;

struct Outcome {
    std::string console;
    std::string errors;    // what the run wrote to standard error, when it was taken
    int status = -1;       // the exit status, or 128 + the signal that ended the run
    long peak_rss_kb = 0;  // the run's peak resident memory
};

// How long a test waits, in pauses of a millisecond, for a run to open a
// FIFO or to write a line before it counts the run as stuck.
constexpr int patience_ms = 60000;

void Pause_a_millisecond()
{
    const struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
}

// Opens the FIFO at path for writing once a run has opened it for reading,
// with blocking writes; -1 when no run does.
int Open_fifo_writer(const std::string& path)
{
    for (int waited = 0; waited < patience_ms; ++waited) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);  // fails until a reader has it open
        if (fd >= 0) {
            return fcntl(fd, F_SETFL, 0) == 0 ? fd : -1;
        }
        Pause_a_millisecond();
    }
    return -1;
}

// Writes all of bytes to fd in one write; false when fewer go.
bool Send(int fd, const std::string& bytes)
{
    return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Waits until done() holds, looking every millisecond; false when it never does.
template <typename Done>
bool Wait_until(Done done)
{
    for (int waited = 0; waited < patience_ms; ++waited) {
        if (done()) {
            return true;
        }
        Pause_a_millisecond();
    }
    return false;
}

// Waits until the file at path holds at least size bytes; false when it never does.
bool Wait_for_size(const std::string& path, long size)
{
    return Wait_until([&] { return File_size(path) >= size; });
}

// Everything a child needs, prepared before the fork.
struct Launch {
    std::vector<std::string> arguments;
    rlim_t file_size_limit = RLIM_INFINITY;
};

class Binary_test : public testing::Test {
protected:
    void SetUp() override
    {
        directory = Make_temporary_folder("dendsum_test");
        ASSERT_FALSE(directory.empty());
    }

    void TearDown() override
    {
        const std::string remove = "rm -rf '" + directory + "'";
        ASSERT_EQ(std::system(remove.c_str()), 0);
    }

    std::string Path(const std::string& name) const { return directory + "/" + name; }

    // Starts dendsum in the temporary directory with its standard output on
    // a pipe; console_fd is the pipe's reading end. With errors_fd, its
    // standard error is on a pipe too, whose reading end that is.
    pid_t Start(const Launch& launch, int& console_fd, int* errors_fd = nullptr) const
    {
        int ends[2];
        if (pipe(ends) != 0) {
            return -1;
        }
        int error_ends[2] = {-1, -1};
        if (errors_fd != nullptr && pipe(error_ends) != 0) {
            close(ends[0]);
            close(ends[1]);
            return -1;
        }
        std::vector<char*> argv{const_cast<char*>(DENDSUM_BINARY)};
        for (const std::string& argument : launch.arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
            if (errors_fd != nullptr) {
                dup2(error_ends[1], STDERR_FILENO);
                close(error_ends[0]);
                close(error_ends[1]);
            }
            const struct rlimit limit = {launch.file_size_limit, launch.file_size_limit};
            if (chdir(directory.c_str()) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(127);
            }
            alarm(hang_seconds);
            execv(DENDSUM_BINARY, argv.data());
            _exit(127);
        }
        close(ends[1]);
        console_fd = ends[0];
        if (errors_fd != nullptr) {
            close(error_ends[1]);
            *errors_fd = error_ends[0];
        }
        return child;
    }

    // Appends what can be read from fd up to its end, and closes it.
    static void Read_to_end(int fd, std::string& text)
    {
        char chunk[4096];
        ssize_t got;
        while ((got = read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
            text.append(chunk, static_cast<std::size_t>(got > 0 ? got : 0));
        }
        close(fd);
    }

    // Reads the console to its end, then standard error when it is on a
    // pipe (a run writes little there), and waits for the run.
    static Outcome Finish(pid_t child, int console_fd, int errors_fd = -1)
    {
        Outcome outcome;
        Read_to_end(console_fd, outcome.console);
        if (errors_fd >= 0) {
            Read_to_end(errors_fd, outcome.errors);
        }
        int status = 0;
        struct rusage usage = {};
        wait4(child, &status, 0, &usage);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.peak_rss_kb = usage.ru_maxrss;
        return outcome;
    }

    // Makes a FIFO called table and starts a run on it for quantity Ca, as
    // a simulation that writes its table through one would; fifo is the
    // FIFO's writing end once the run has opened it, or -1.
    pid_t Start_on_fifo(const std::string& table, int& console_fd, int& fifo) const
    {
        fifo = -1;
        if (mkfifo(Path(table).c_str(), 0600) != 0) {
            return -1;
        }
        const pid_t child = Start({{table, "Ca"}}, console_fd);
        if (child > 0) {
            fifo = Open_fifo_writer(Path(table));
        }
        return child;
    }

    Outcome Run_arguments(const std::vector<std::string>& arguments) const { return Run(Launch{arguments}); }

    Outcome Run(const Launch& launch) const
    {
        int console_fd = -1;
        int errors_fd = -1;
        const pid_t child = Start(launch, console_fd, &errors_fd);
        EXPECT_GT(child, 0);
        return child > 0 ? Finish(child, console_fd, errors_fd) : Outcome{};
    }

    std::string directory;
};

#endif
