#include <csignal>
#include <iostream>

#include "run/file_io/stop_signals.h"
#include "run/run.h"

int main(int argc, char** argv)
{
    // A summary that reaches the file-size limit is a write error to report,
    // not a signal that ends the run without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // A run asked to stop ends at a whole line of its summary.
    Hold_stop_signals();
    return Run_dendsum(argc, argv, std::cout, std::cerr);
}
