#include <string>
#include <string_view>

#include "run/pass/pass.h"
#include "run/pass/record.h"

namespace {

// Appends the summary lines of the records in the group to the writer's
// pending lines and writes them all out.
bool Write_summarised(const Column_plan& plan, Record_scratch& scratch, Summary_writer& writer)
{
    Summarise_waiting(plan, scratch, Pending_lines(writer));
    return Write_pending(writer);
}

}  // namespace

Pass_end Summarise_stream(Line_reader& reader, const Column_plan& plan, Summary_writer& writer, Progress& progress)
{
    Record_scratch scratch;
    Prepare_scratch(plan, scratch, Line_precision(writer));
    std::string& pending = Pending_lines(writer);
    for (;;) {
        std::string_view line;
        Read_status read;
        if (!Read_buffered_line(reader, line, read)) {
            // The next line needs a read of the table, which may wait for the
            // table's writer: nothing is held back while it does.
            if (!Write_summarised(plan, scratch, writer)) {
                return Pass_end::write_error;
            }
            read = Read_line(reader, line);
            if (Progress_due(progress, Bytes_read(reader))) {
                Update_progress(progress, Bytes_read(reader));
            }
        }
        if (read == Read_status::error) {
            return Write_summarised(plan, scratch, writer) ? Pass_end::read_error : Pass_end::write_error;
        }
        if (read == Read_status::end) {
            return Write_summarised(plan, scratch, writer) ? Pass_end::table_end : Pass_end::write_error;
        }
        const Record_verdict verdict = Take_record(line, plan, scratch, pending);
        if (verdict != Record_verdict::accepted) {
            // A compressed table's damage may show as a stop: its checksums
            // tell, once the rest is decompressed.
            if (!Write_summarised(plan, scratch, writer)) {
                return Pass_end::write_error;
            }
            if (!Check_rest(reader)) {
                return Pass_end::read_error;
            }
            return verdict == Record_verdict::empty ? Pass_end::table_end : Pass_end::incomplete;
        }
        if (pending.size() >= summary_batch_limit && !Write_pending(writer)) {
            return Pass_end::write_error;
        }
    }
}
