#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include "run/file_io/file_io.h"
#include "run/pass/pass.h"
#include "run/pass/pass_output.h"
#include "run/pass/record.h"

namespace {

// The processors this process may run on, as far as the system tells.
int Usable_processors()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return CPU_COUNT(&set);
    }
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(std::min(count, unsigned{max_threads})) : 1;
}

}  // namespace

int Thread_count(const char* setting, std::uint64_t table_bytes)
{
    if (setting != nullptr && *setting != '\0') {
        char* end = nullptr;
        errno = 0;
        const long wanted = std::strtol(setting, &end, 10);
        if (errno == 0 && *end == '\0' && wanted >= 1 && wanted <= max_threads) {
            return static_cast<int>(wanted);
        }
    }
    const std::uint64_t worth = std::max<std::uint64_t>(1, table_bytes / thread_bytes_min);
    const int usual = std::min(Usable_processors(), default_threads);
    return static_cast<int>(std::min(worth, static_cast<std::uint64_t>(usual)));
}

bool Chunks_possible(const Line_reader& reader)
{
    return Plain_table(reader) && !May_wait(reader);
}

namespace {

// How a chunk's records end: every line that starts in it is accepted and
// the table goes on after it, or the table ends in it, or its first record
// not accepted, or a read error.
enum class Chunk_end { more, table_end, empty, incomplete, read_error };

struct Chunk {
    std::uint64_t begin = 0;  // the chunk's lines are those that start at or after begin
    std::uint64_t end = 0;    // and before end
    std::string out;          // the summary lines (or rows) of its accepted records
    Chunk_end how = Chunk_end::more;
    bool done = false;  // out and how are complete
};

// What the threads share, under mutex: the chunks handed out and not yet
// written, in a ring of slots.
struct Chunk_pass {
    int fd = -1;
    std::uint64_t records_begin = 0;  // where the first record starts in the file
    Pass_plans plans;
    std::mutex mutex;
    std::condition_variable slot_free;   // a thread may take the next chunk
    std::condition_variable chunk_done;  // a chunk is complete
    std::vector<Chunk> slots;
    std::uint64_t next = 0;        // the number of the next chunk to hand out
    std::uint64_t next_begin = 0;  // and where it begins
    std::uint64_t written = 0;     // the number of the next chunk to write
    std::size_t chunk_bytes = chunk_bytes_min;
    bool stopping = false;
    bool ended = false;  // a chunk's records end the pass: no chunk after it is needed
};

// A thread's view of the file: bytes from offset on, of which the first
// filled are in bytes.
struct File_window {
    std::vector<char> bytes;
    std::uint64_t offset = 0;
    std::size_t filled = 0;
    bool at_end = false;       // the file ends after them
    std::uint64_t needed = 0;  // reads aim to reach this offset, the chunk's end
};

// What a read takes past the chunk's end, for the rest of its last line.
constexpr std::size_t read_past_chunk = std::size_t{1} << 14;

// Drops the window's bytes before from and reads more after the rest.
// False on a read error.
bool Read_further(int fd, File_window& window, std::uint64_t from)
{
    const std::size_t dropped = static_cast<std::size_t>(std::min<std::uint64_t>(from - window.offset, window.filled));
    if (dropped > 0 && dropped < window.filled) {
        std::memmove(window.bytes.data(), window.bytes.data() + dropped, window.filled - dropped);
    }
    window.filled -= dropped;
    window.offset += dropped;
    const std::uint64_t read_at = window.offset + window.filled;
    const std::uint64_t short_of = window.needed > read_at ? window.needed - read_at : 0;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk_read_bytes, short_of + read_past_chunk));
    if (window.bytes.size() - window.filled < wanted) {
        window.bytes.resize(window.filled + wanted);
    }
    const ssize_t got = Read_some_at(fd, window.bytes.data() + window.filled, wanted, read_at);
    if (got < 0) {
        return false;
    }
    if (got == 0) {
        window.at_end = true;
    }
    window.filled += static_cast<std::size_t>(got);
    return true;
}

// Finds the first newline at or after from, reading as needed: its offset,
// or the file's end when no newline comes. False on a read error.
bool Find_newline(int fd, File_window& window, std::uint64_t from, std::uint64_t& newline)
{
    std::uint64_t searched = from;
    for (;;) {
        const std::size_t start = static_cast<std::size_t>(searched - window.offset);
        if (start < window.filled) {
            const void* found = std::memchr(window.bytes.data() + start, '\n', window.filled - start);
            if (found != nullptr) {
                newline = window.offset +
                          static_cast<std::uint64_t>(static_cast<const char*>(found) - window.bytes.data());
                return true;
            }
            searched = window.offset + window.filled;
        }
        if (window.at_end) {
            newline = window.offset + window.filled;
            return true;
        }
        if (!Read_further(fd, window, from)) {
            return false;
        }
    }
}

// Finds where the chunk's first line starts: after the first newline at or
// after the byte before the chunk. No line starts in the chunk when that is
// at its end or later, and none is looked for past it.
Chunk_end Skip_to_first_line(int fd, const Chunk& chunk, File_window& window, std::uint64_t& line_begin)
{
    for (;;) {
        const void* found = window.filled > 0 ? std::memchr(window.bytes.data(), '\n', window.filled) : nullptr;
        if (found != nullptr) {
            line_begin = window.offset +
                         static_cast<std::uint64_t>(static_cast<const char*>(found) - window.bytes.data()) + 1;
            return Chunk_end::more;
        }
        if (window.at_end) {
            return Chunk_end::table_end;
        }
        if (window.offset + window.filled >= chunk.end) {
            line_begin = chunk.end;
            return Chunk_end::more;
        }
        if (!Read_further(fd, window, window.offset + window.filled)) {
            return Chunk_end::read_error;
        }
    }
}

// Takes the records of the lines that start in the chunk with the fast
// record path, stopping at the first that is not accepted.
Chunk_end Take_chunk_records(const Chunk_pass& pass, const Chunk& chunk, std::vector<Record_scratch>& scratch,
                             File_window& window, std::string& out)
{
    window.offset = chunk.begin > pass.records_begin ? chunk.begin - 1 : chunk.begin;
    window.filled = 0;
    window.at_end = false;
    window.needed = chunk.end;
    std::uint64_t line_begin = chunk.begin;
    if (chunk.begin > pass.records_begin) {
        // A line starts here only after a newline: the chunk's first line
        // starts after the first newline at or after the byte before it.
        const Chunk_end skipped = Skip_to_first_line(pass.fd, chunk, window, line_begin);
        if (skipped != Chunk_end::more) {
            return skipped;
        }
    }
    while (line_begin < chunk.end) {
        std::uint64_t line_end = 0;
        if (!Find_newline(pass.fd, window, line_begin, line_end)) {
            return Chunk_end::read_error;
        }
        // With no newline after it, the table's last line ends the table.
        const bool last = window.at_end && line_end == window.offset + window.filled;
        if (last && line_end == line_begin) {
            return Chunk_end::table_end;
        }
        const std::string_view line(window.bytes.data() + (line_begin - window.offset),
                                    static_cast<std::size_t>(line_end - line_begin));
        const Record_verdict verdict = Take_pass_record(line, pass.plans, scratch, out);
        if (verdict != Record_verdict::accepted) {
            return verdict == Record_verdict::empty ? Chunk_end::empty : Chunk_end::incomplete;
        }
        if (last) {
            return Chunk_end::table_end;
        }
        line_begin = line_end + 1;
    }
    return Chunk_end::more;
}

// The summary lines (or rows) of the chunk's records, and how they end.
void Summarise_chunk(const Chunk_pass& pass, Chunk& chunk, std::vector<Record_scratch>& scratch, File_window& window)
{
    chunk.out.clear();
    chunk.how = Take_chunk_records(pass, chunk, scratch, window, chunk.out);
    Finish_pass_records(pass.plans, scratch, chunk.out);
}

// The chunk size that makes about chunk_summary_bytes of summary lines, from
// the lines and bytes of a chunk done.
constexpr std::size_t chunk_summary_bytes = std::size_t{1} << 16;

std::size_t Next_chunk_bytes(const Chunk& chunk)
{
    if (chunk.out.empty()) {
        return chunk_bytes_max;
    }
    const double wanted = static_cast<double>(chunk.end - chunk.begin) * static_cast<double>(chunk_summary_bytes) /
                          static_cast<double>(chunk.out.size());
    return static_cast<std::size_t>(
        std::clamp(wanted, static_cast<double>(chunk_bytes_min), static_cast<double>(chunk_bytes_max)));
}

// A thread's life: it takes the next chunk while the ring has room for
// it, until the pass stops or a chunk done shows where it will stop.
void Take_chunks(Chunk_pass& pass)
{
    std::vector<Record_scratch> scratch;
    Prepare_pass_scratch(pass.plans, scratch);
    File_window window;
    for (;;) {
        Chunk* chunk = nullptr;
        {
            std::unique_lock<std::mutex> lock(pass.mutex);
            pass.slot_free.wait(
                lock, [&] { return pass.stopping || pass.ended || pass.next < pass.written + pass.slots.size(); });
            if (pass.stopping || pass.ended) {
                return;
            }
            chunk = &pass.slots[pass.next % pass.slots.size()];
            ++pass.next;
            chunk->begin = pass.next_begin;
            chunk->end = pass.next_begin + pass.chunk_bytes;
            pass.next_begin = chunk->end;
        }
        Summarise_chunk(pass, *chunk, scratch, window);
        bool ends = false;
        {
            std::lock_guard<std::mutex> lock(pass.mutex);
            chunk->done = true;
            // Known as soon as the first chunk is done, the size of the next
            // ones does not wait for the writer, which is still starting
            // threads then.
            pass.chunk_bytes = Next_chunk_bytes(*chunk);
            ends = chunk->how != Chunk_end::more && !pass.ended;
            pass.ended = pass.ended || ends;
        }
        pass.chunk_done.notify_one();
        if (ends) {
            // The threads end as they finish their chunks, while the last
            // lines are written, instead of waiting to be woken and joined
            // once the pass stops.
            pass.slot_free.notify_all();
        }
    }
}

Rows_end Rows_end_of(Chunk_end how)
{
    switch (how) {
    case Chunk_end::empty:
        return Rows_end::empty_line;
    case Chunk_end::incomplete:
        return Rows_end::incomplete;
    case Chunk_end::read_error:
        return Rows_end::read_error;
    default:
        return Rows_end::table_end;
    }
}

// The summary lines of the chunks done and not yet written, each chunk's
// in a string of its own, so that a large batch of them is written at once
// without copying them together.
struct Held_lines {
    std::vector<std::string> texts;  // the first count are held, the rest spare
    std::size_t count = 0;
    std::size_t bytes = 0;
};

// Takes the chunk's lines (giving it a spare string in exchange) and writes
// what is held once it makes the writer's batch, or with the chunk that
// ends the pass.
bool Hold_or_write(Held_lines& held, Chunk& chunk, Summary_writer& writer)
{
    if (held.count == held.texts.size()) {
        held.texts.emplace_back();
    }
    held.bytes += chunk.out.size();
    held.texts[held.count++].swap(chunk.out);
    if (held.bytes < Summary_batch_bytes(writer) && chunk.how == Chunk_end::more) {
        return true;
    }
    const bool written = Write_pending_and(writer, held.texts.data(), held.count);
    held.count = 0;
    held.bytes = 0;
    return written;
}

// Writes the chunks in order as they are done, until one ends the pass.
Rows_end Write_chunks(Chunk_pass& pass, Pass_output& output)
{
    Progress& progress = *output.progress;
    Held_lines held;
    for (;;) {
        Chunk& chunk = pass.slots[pass.written % pass.slots.size()];
        {
            std::unique_lock<std::mutex> lock(pass.mutex);
            pass.chunk_done.wait(lock, [&] { return chunk.done; });
        }
        const bool going_on = output.writer != nullptr ? Hold_or_write(held, chunk, *output.writer)
                                                       : Hand_out(output, chunk.out);
        if (!going_on) {
            return Rows_end::stopped;
        }
        if (chunk.how != Chunk_end::more) {
            return Rows_end_of(chunk.how);
        }
        const std::uint64_t table_bytes = Table_bytes(progress);
        const std::uint64_t read_through = table_bytes > 0 ? std::min(chunk.end, table_bytes) : chunk.end;
        if (Progress_due(progress, read_through)) {
            Update_progress(progress, read_through);
        }
        {
            std::lock_guard<std::mutex> lock(pass.mutex);
            chunk.done = false;
            ++pass.written;
        }
        pass.slot_free.notify_one();
    }
}

}  // namespace

bool Chunked_pass(Line_reader& reader, const Pass_plans& plans, int threads, Pass_output& output, Rows_end& end)
{
    Chunk_pass pass;
    pass.fd = Table_fd(reader);
    pass.records_begin = Bytes_handed_out(reader);
    pass.next_begin = pass.records_begin;
    pass.plans = plans;
    // Every thread has scratch room for a record's words: a table of very
    // wide records is taken by fewer threads, or as a stream.
    std::vector<Record_scratch> probe;
    Prepare_pass_scratch(plans, probe);
    std::size_t probe_bytes = 0;
    for (const Record_scratch& one : probe) {
        probe_bytes += Scratch_bytes(one);
    }
    const std::size_t affordable = std::max<std::size_t>(1, chunk_scratch_budget / probe_bytes);
    const std::size_t count = std::min(static_cast<std::size_t>(threads), affordable);
    if (count < 2) {
        return false;
    }
    // Room for chunks that are done while an earlier one is still being
    // taken, and for the threads to read on while the writer truncates an
    // earlier summary and writes a large batch: with two slots a thread, a
    // narrow table's run took up to a quarter longer.
    constexpr std::size_t slots_per_thread = 4;
    pass.slots.resize(count * slots_per_thread);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < count; ++i) {
        try {
            workers.emplace_back(Take_chunks, std::ref(pass));
        } catch (const std::system_error&) {
            break;
        }
    }
    if (!workers.empty()) {
        const bool ready = output.before_writing == nullptr || !*output.before_writing || (*output.before_writing)();
        end = ready ? Write_chunks(pass, output) : Rows_end::stopped;
    }
    {
        std::lock_guard<std::mutex> lock(pass.mutex);
        pass.stopping = true;
    }
    pass.slot_free.notify_all();
    for (std::thread& worker : workers) {
        worker.join();
    }
    return !workers.empty();
}

bool Summarise_chunks(Line_reader& reader, const Column_plan& plan, int threads, Summary_writer& writer,
                      Progress& progress, Pass_end& end, const std::function<bool()>& before_writing)
{
    Summary_pass pass = Summary_pass_of(plan, writer, progress);
    pass.output.before_writing = &before_writing;
    Rows_end rows_end = Rows_end::table_end;
    const bool taken = Chunked_pass(reader, pass.plans, threads, pass.output, rows_end);
    if (taken) {
        end = Pass_end_of(rows_end);
    }
    return taken;
}
