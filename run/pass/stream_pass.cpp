#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "run/pass/pass.h"
#include "run/pass/pass_output.h"
#include "run/pass/record.h"

std::string& Gathered(Pass_output& output, std::string& out)
{
    return output.writer != nullptr ? Pending_lines(*output.writer) : out;
}

bool Hand_out(Pass_output& output, std::string& out)
{
    if (output.writer != nullptr) {
        return Write_pending(*output.writer);
    }
    const bool going_on = (*output.take)(out);
    out.clear();
    return going_on;
}

Pass_end Pass_end_of(Rows_end end)
{
    switch (end) {
    case Rows_end::table_end:
    case Rows_end::empty_line:
        return Pass_end::table_end;
    case Rows_end::incomplete:
        return Pass_end::incomplete;
    case Rows_end::read_error:
        return Pass_end::read_error;
    default:
        return Pass_end::write_error;
    }
}

namespace {

// Appends what the records in the group make to what is gathered and hands
// it all out.
bool Hand_out_waiting(const Pass_plans& plans, std::vector<Record_scratch>& scratch, Pass_output& output,
                      std::string& out)
{
    Finish_pass_records(plans, scratch, Gathered(output, out));
    return Hand_out(output, out);
}

// The stream pass's loop, with whole is where what is gathered ends in a
// whole line (or group of rows) before each record is taken.
Rows_end Take_stream(Line_reader& reader, const Pass_plans& plans, Pass_output& output,
                     std::vector<Record_scratch>& scratch, std::string& rows, std::size_t& whole)
{
    std::string& gathered = Gathered(output, rows);
    // The next line may need a read of the table that waits for the table's
    // writer: nothing is held back while it does. A summary of any other
    // table is written in large batches; rows go to their taker at each read.
    const bool hand_out_at_reads = output.writer == nullptr || May_wait(reader);
    const std::size_t batch = output.writer != nullptr ? Summary_batch_bytes(*output.writer) : summary_batch_limit;
    for (;;) {
        std::string_view line;
        Read_status read;
        if (!Read_buffered_line(reader, line, read)) {
            if (hand_out_at_reads && !Hand_out_waiting(plans, scratch, output, rows)) {
                return Rows_end::stopped;
            }
            read = Read_line(reader, line);
            if (Progress_due(*output.progress, Bytes_read(reader))) {
                Update_progress(*output.progress, Bytes_read(reader));
            }
        }
        if (read == Read_status::error) {
            return Hand_out_waiting(plans, scratch, output, rows) ? Rows_end::read_error : Rows_end::stopped;
        }
        if (read == Read_status::end) {
            return Hand_out_waiting(plans, scratch, output, rows) ? Rows_end::table_end : Rows_end::stopped;
        }
        whole = gathered.size();
        const Record_verdict verdict = Take_pass_record(line, plans, scratch, gathered);
        if (verdict != Record_verdict::accepted) {
            // A compressed table's damage may show as a stop: its checksums
            // tell, once the rest is decompressed.
            if (!Hand_out_waiting(plans, scratch, output, rows)) {
                return Rows_end::stopped;
            }
            if (!Check_rest(reader)) {
                return Rows_end::read_error;
            }
            return verdict == Record_verdict::empty ? Rows_end::empty_line : Rows_end::incomplete;
        }
        if (gathered.size() >= batch && !Hand_out(output, rows)) {
            return Rows_end::stopped;
        }
    }
}

}  // namespace

Rows_end Stream_pass(Line_reader& reader, const Pass_plans& plans, Pass_output& output)
{
    std::vector<Record_scratch> scratch;
    Prepare_pass_scratch(plans, scratch);
    std::string rows;
    std::size_t whole = 0;
    try {
        return Take_stream(reader, plans, output, scratch, rows, whole);
    } catch (const std::bad_alloc&) {
        // The lines of the records before the one that found no memory go
        // out; the records of its group waiting for their statistics are lost.
        std::string& gathered = Gathered(output, rows);
        gathered.resize(std::min(whole, gathered.size()));
    }
    Note_reading_problem(reader, Read_problem::out_of_memory);
    return Hand_out(output, rows) ? Rows_end::read_error : Rows_end::stopped;
}

Summary_pass Summary_pass_of(const Column_plan& plan, Field_precision precision, Summary_writer& writer,
                             Progress& progress)
{
    Summary_pass pass;
    pass.plans.plans = &plan;
    pass.plans.precision = precision;
    pass.output.writer = &writer;
    pass.output.progress = &progress;
    return pass;
}

Pass_end Summarise_stream(Line_reader& reader, const Column_plan& plan, Field_precision precision,
                          Summary_writer& writer, Progress& progress)
{
    Summary_pass pass = Summary_pass_of(plan, precision, writer, progress);
    return Pass_end_of(Stream_pass(reader, pass.plans, pass.output));
}
