// The signals that ask a run to stop (SIGTERM, SIGINT, SIGHUP) end it at a
// whole line of its summary: a signal that comes while a write of whole
// lines is under way ends the run once that write is done, one that comes
// at any other time at once. Either way the run ends by that signal, with
// its default action, so that a shell or a batch system sees it.
//
// The writes of the summary mark their span with Begin_whole_lines and
// End_whole_lines. Without Hold_stop_signals (as in the Python module, whose
// interpreter owns the signals) the marks change nothing.
#ifndef DENDSUM_RUN_FILE_IO_STOP_SIGNALS_H
#define DENDSUM_RUN_FILE_IO_STOP_SIGNALS_H

// Installs the handler of the stop signals, once, before any thread is
// started. A signal that the process was started with ignored (SIGHUP under
// nohup, SIGINT for a job a shell puts in the background) stays ignored.
void Hold_stop_signals();

// A write of whole lines starts: a stop signal now waits for its end. If
// one has already come, the run ends here instead, before the write.
void Begin_whole_lines();

// The write begun last has ended: if a stop signal came during it, and no
// other write is under way, the run ends here by that signal.
void End_whole_lines();

#endif
