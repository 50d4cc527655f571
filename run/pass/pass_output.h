// Inside run/pass/ only: the stream pass and the chunked pass, written once
// for the command line's summary lines and for the Python module's rows.
#ifndef DENDSUM_RUN_PASS_PASS_OUTPUT_H
#define DENDSUM_RUN_PASS_PASS_OUTPUT_H

#include <functional>
#include <string>

#include "run/input/line_reader.h"
#include "run/output/progress.h"
#include "run/output/summary_writer.h"
#include "run/pass/pass.h"
#include "run/pass/record.h"

// Where a pass hands what its records make: the summary writer of the
// command line, or the Python module's taker of rows. The progress line is
// drawn for either (a Progress that was not started never draws).
struct Pass_output {
    Summary_writer* writer = nullptr;
    const Rows_taker* take = nullptr;
    Progress* progress = nullptr;
    // The chunked pass's call before it hands out anything (Summarise_chunks).
    const std::function<bool()>* before_writing = nullptr;
};

// The lines to gather what the records make in before they are handed out:
// the writer's pending lines, or out.
std::string& Gathered(Pass_output& output, std::string& out);

// Writes the pending lines, or hands the rows in out to the taker and
// empties out. False when the write fails or the taker stops the pass.
bool Hand_out(Pass_output& output, std::string& out);

// The stream pass, for the plans: Summarise_stream and the stream part of
// Collect_rows. A write that fails, or a taker that stops the pass, gives
// Rows_end::stopped.
Rows_end Stream_pass(Line_reader& reader, const Pass_plans& plans, Pass_output& output);

// The chunked pass, for the plans: Summarise_chunks and the chunked part of
// Collect_rows, with the same false when it takes nothing.
bool Chunked_pass(Line_reader& reader, const Pass_plans& plans, int threads, Pass_output& output, Rows_end& end);

// The command line's Pass_end of a pass's end.
Pass_end Pass_end_of(Rows_end end);

// The command line's pass: one plan, its lines' fields written with
// precision, handed to the writer.
struct Summary_pass {
    Pass_plans plans;
    Pass_output output;
};
Summary_pass Summary_pass_of(const Column_plan& plan, Field_precision precision, Summary_writer& writer,
                             Progress& progress);

#endif
