#include <csignal>
#include <iostream>
#include <new>

#include "run/console.h"
#include "run/file_io/stop_signals.h"
#include "run/run.h"

int main(int argc, char** argv)
{
    Open_closed_standard_files();
    // A summary that reaches the file-size limit is a write error to report,
    // not a signal that ends the run without a word; so is a report whose
    // reader has gone.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // A run asked to stop ends at a whole line of its summary.
    Hold_stop_signals();
    int status = exit_file_error;
    try {
        status = Run_dendsum(argc, argv, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        // Memory ran out before the table was opened: the run's own memory
        // errors name the table.
        Say_out_of_memory(std::cerr);
    }
    return Status_with_report(status, std::cout, std::cerr);
}
