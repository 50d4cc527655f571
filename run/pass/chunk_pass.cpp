#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "run/pass/chunk_threads.h"
#include "run/pass/chunk_window.h"
#include "run/pass/pass.h"
#include "run/pass/pass_output.h"
#include "run/pass/record.h"

bool Chunks_possible(const Line_reader& reader)
{
    return Plain_table(reader) && !May_wait(reader);
}

namespace {

struct Chunk {
    std::uint64_t begin = 0;  // the chunk's lines are those that start at or after begin
    std::uint64_t end = 0;    // and before end
    std::string out;          // the summary lines (or rows) of its accepted records
    Chunk_end how = Chunk_end::more;
    Read_problem problem = Read_problem::none;  // for a read error: what went wrong
    bool done = false;                          // out and how are complete
    bool orphaned = false;                      // its thread ran out of memory: the writer takes it
};

// What the threads share, under mutex: the chunks handed out and not yet
// written, in a ring of slots.
struct Chunk_pass {
    Chunk_source source;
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
    int takers = 0;      // threads still taking chunks: those that ran out of memory have stopped
    // Under an address-space limit the threads start one at a time (see
    // Start_takers): each has the runtime's state for it, when it may, before
    // the next starts, and none takes a chunk until all have started.
    bool one_at_a_time = false;
    int may_settle = 0;  // threads that may get the runtime's state
    int settled = 0;     // threads that have it
    bool all_started = false;
    std::condition_variable taker_settled;
    Read_problem problem = Read_problem::none;  // the writer's: why the pass ends at a read error
    std::vector<Own_thread> started;            // the writer's: the threads, until they are joined
};

// The summary lines (or rows) of the chunk's records, and how they end.
void Summarise_chunk(const Chunk_pass& pass, Chunk& chunk, std::vector<Record_scratch>& scratch, File_window& window)
{
    chunk.out.clear();
    // A chunk the writer takes again after it ran out of memory starts
    // without the records that attempt had gathered.
    for (Record_scratch& own : scratch) {
        own.waiting = 0;
    }
    chunk.how = Take_chunk_records(pass.source, chunk.begin, chunk.end, scratch, window, chunk.out);
    chunk.problem = window.problem;
    Finish_pass_records(pass.source.plans, scratch, chunk.out);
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

// Hands out the next chunk, under the pass's lock.
Chunk& Next_chunk(Chunk_pass& pass)
{
    Chunk& chunk = pass.slots[pass.next % pass.slots.size()];
    ++pass.next;
    chunk.begin = pass.next_begin;
    chunk.end = pass.next_begin + pass.chunk_bytes;
    pass.next_begin = chunk.end;
    return chunk;
}

// Marks a chunk summarised, under the pass's lock: true when it is the one
// that ends the pass.
bool Mark_done(Chunk_pass& pass, Chunk& chunk)
{
    chunk.done = true;
    chunk.orphaned = false;
    // Known as soon as the first chunk is done, the size of the next ones
    // does not wait for the writer, which is still starting threads then.
    pass.chunk_bytes = Next_chunk_bytes(chunk);
    const bool ends = chunk.how != Chunk_end::more && !pass.ended;
    pass.ended = pass.ended || ends;
    return ends;
}

// Tells the writer, and when the chunk ends the pass, the threads too:
// they end as they finish their chunks, while the last lines are written,
// instead of waiting to be woken and joined once the pass stops.
void Tell_done(Chunk_pass& pass, bool ends)
{
    pass.chunk_done.notify_all();
    if (ends) {
        pass.slot_free.notify_all();
    }
}

// A thread's chunks: it takes the next one while the ring has room for it,
// until the pass stops or a chunk done shows where it will stop. taking is
// the chunk it is on.
void Take_chunks_until_done(Chunk_pass& pass, Chunk*& taking)
{
    std::vector<Record_scratch> scratch;
    Prepare_pass_scratch(pass.source.plans, scratch);
    File_window window;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(pass.mutex);
            pass.slot_free.wait(
                lock, [&] { return pass.stopping || pass.ended || pass.next < pass.written + pass.slots.size(); });
            if (pass.stopping || pass.ended) {
                return;
            }
            taking = &Next_chunk(pass);
        }
        Summarise_chunk(pass, *taking, scratch, window);
        bool ends = false;
        {
            std::lock_guard<std::mutex> lock(pass.mutex);
            ends = Mark_done(pass, *taking);
            taking = nullptr;
        }
        Tell_done(pass, ends);
    }
}

// A thread's life. A thread that runs out of memory stops, its room freed,
// and leaves its chunk to the writer, which also takes the chunks when no
// thread is left: the pass goes on with fewer threads, down to the writer's
// alone, and writes the same lines.
void Take_chunks(Chunk_pass& pass)
{
    // The C++ runtime's exception state is the thread's own storage, which a
    // runtime loaded after the program started (as under the Python module)
    // gets on its first use in each thread: had here, before the thread takes
    // any memory, a bad_alloc thrown when memory runs out does not need it.
    {
        std::unique_lock<std::mutex> lock(pass.mutex);
        pass.taker_settled.wait(lock, [&] { return !pass.one_at_a_time || pass.may_settle > pass.settled; });
        // (A pure function's result, kept so that the call is made.)
        const volatile int uncaught = std::uncaught_exceptions();
        static_cast<void>(uncaught);
        ++pass.settled;
        pass.taker_settled.notify_all();
        pass.taker_settled.wait(lock, [&] { return !pass.one_at_a_time || pass.all_started || pass.stopping; });
    }
    Chunk* taking = nullptr;
    try {
        Take_chunks_until_done(pass, taking);
    } catch (const std::bad_alloc&) {
        // Its scratch and window are gone now, for the others to use.
    }
    {
        std::lock_guard<std::mutex> lock(pass.mutex);
        --pass.takers;
        if (taking != nullptr) {
            taking->orphaned = true;
        }
    }
    pass.chunk_done.notify_all();
}

// The writer's own room for the chunks it takes, made when it first needs it.
struct Writer_room {
    std::vector<Record_scratch> scratch;
    File_window window;
    bool prepared = false;
};

// Whether the writer takes the chunk itself, under the pass's lock: its
// thread ran out of memory, or no thread is left to take it.
bool Left_to_writer(const Chunk_pass& pass, const Chunk& chunk)
{
    return chunk.orphaned || (pass.takers == 0 && pass.next == pass.written);
}

// The writer summarises the chunk it waits for. False when it has no memory
// for that either.
bool Take_own_chunk(Chunk_pass& pass, Chunk& chunk, Writer_room& room)
{
    try {
        if (!room.prepared) {
            Prepare_pass_scratch(pass.source.plans, room.scratch);
            room.prepared = true;
        }
        Summarise_chunk(pass, chunk, room.scratch, room.window);
    } catch (const std::bad_alloc&) {
        return false;
    }
    bool ends = false;
    {
        std::lock_guard<std::mutex> lock(pass.mutex);
        ends = Mark_done(pass, chunk);
    }
    Tell_done(pass, ends);
    return true;
}

// Joins the threads and frees their stacks.
void Join_takers(Chunk_pass& pass)
{
    for (Own_thread& taker : pass.started) {
        Join_own_thread(taker);
    }
    pass.started.clear();
}

// Stops the threads once they have finished the chunks they are on, joins
// them and frees their stacks, for the writer to take the rest alone.
void Stop_takers(Chunk_pass& pass)
{
    if (pass.started.empty()) {
        return;
    }
    {
        std::unique_lock<std::mutex> lock(pass.mutex);
        pass.stopping = true;
        pass.slot_free.notify_all();
        pass.chunk_done.wait(lock, [&] { return pass.takers == 0; });
    }
    Join_takers(pass);
    // The room of the slots no thread will fill again goes too.
    for (Chunk& slot : pass.slots) {
        if (!slot.done) {
            std::string().swap(slot.out);
        }
    }
}

// Waits until the chunk is done, taking it itself where it is left to the
// writer. False when the writer has no memory to take it beside what the
// threads and the lines held take.
bool Wait_for_chunk(Chunk_pass& pass, Chunk& chunk, Writer_room& room)
{
    {
        std::unique_lock<std::mutex> lock(pass.mutex);
        pass.chunk_done.wait(lock, [&] { return chunk.done || Left_to_writer(pass, chunk); });
        if (chunk.done) {
            return true;
        }
        if (!chunk.orphaned) {
            Next_chunk(pass);
        }
    }
    return Take_own_chunk(pass, chunk, room);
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

// Writes the lines held, for a pass that ends before the chunk they would
// have been written with.
bool Write_held(Held_lines& held, Pass_output& output)
{
    if (output.writer == nullptr || held.count == 0) {
        return true;
    }
    const bool written = Write_pending_and(*output.writer, held.texts.data(), held.count);
    held.count = 0;
    held.bytes = 0;
    return written;
}

// Writes the chunks in order as they are done, until one ends the pass.
Rows_end Write_chunks(Chunk_pass& pass, Pass_output& output)
{
    Progress& progress = *output.progress;
    Held_lines held;
    Writer_room room;
    for (;;) {
        Chunk& chunk = pass.slots[pass.written % pass.slots.size()];
        if (!Wait_for_chunk(pass, chunk, room)) {
            // The writer writes the lines it holds and frees their room,
            // stops the threads, and tries once more alone.
            if (!Write_held(held, output)) {
                return Rows_end::stopped;
            }
            std::vector<std::string>().swap(held.texts);
            Stop_takers(pass);
            if (!Take_own_chunk(pass, chunk, room)) {
                pass.problem = Read_problem::out_of_memory;
                return Rows_end::read_error;
            }
        }
        const bool going_on = output.writer != nullptr ? Hold_or_write(held, chunk, *output.writer)
                                                       : Hand_out(output, chunk.out);
        if (!going_on) {
            return Rows_end::stopped;
        }
        if (chunk.how != Chunk_end::more) {
            pass.problem = chunk.problem;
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

void* Run_taker(void* pass)
{
    Take_chunks(*static_cast<Chunk_pass*>(pass));
    return nullptr;
}

// A thread's first use of the C++ runtime's state for it ends the process
// where no memory is left for that: under an address-space limit a thread
// starts only where this much more than its stack is there, and that room
// is freed for it just before it makes that first use.
constexpr std::size_t taker_start_room = std::size_t{1} << 16;

// Starts up to count threads, as many as the system gives: a thread it
// cannot start, for want of memory or of threads, is one fewer. Under an
// address-space limit, one at a time, while no other thread takes memory.
void Start_takers(Chunk_pass& pass, std::size_t count, std::vector<Own_thread>& takers)
{
    pass.one_at_a_time = Address_space_limited();
    for (std::size_t i = 0; i < count; ++i) {
        void* room = pass.one_at_a_time ? std::malloc(taker_start_room) : nullptr;
        if (pass.one_at_a_time && room == nullptr) {
            break;
        }
        {
            std::lock_guard<std::mutex> lock(pass.mutex);
            ++pass.takers;
        }
        Own_thread taker;
        const bool started = Start_own_thread(taker, Run_taker, &pass);
        std::free(room);
        if (!started) {
            std::lock_guard<std::mutex> lock(pass.mutex);
            --pass.takers;
            break;
        }
        takers.push_back(taker);
        if (pass.one_at_a_time) {
            std::unique_lock<std::mutex> lock(pass.mutex);
            ++pass.may_settle;
            pass.taker_settled.notify_all();
            pass.taker_settled.wait(lock, [&] { return pass.settled == pass.may_settle; });
        }
    }
    {
        std::lock_guard<std::mutex> lock(pass.mutex);
        pass.all_started = true;
    }
    pass.taker_settled.notify_all();
}

}  // namespace

bool Chunked_pass(Line_reader& reader, const Pass_plans& plans, int threads, Pass_output& output, Rows_end& end)
{
    Chunk_pass pass;
    pass.source.fd = Table_fd(reader);
    pass.source.records_begin = Bytes_handed_out(reader);
    pass.source.file_bytes = File_bytes(reader) > 0 ? File_bytes(reader) : unknown_size;
    pass.source.plans = plans;
    pass.next_begin = pass.source.records_begin;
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
    pass.started.reserve(count);
    Start_takers(pass, count, pass.started);
    bool taken = !pass.started.empty();
    bool ready = false;
    try {
        ready = !taken || output.before_writing == nullptr || !*output.before_writing || (*output.before_writing)();
    } catch (const std::bad_alloc&) {
        // No memory to start writing beside the threads: once they are
        // gone, the stream pass takes the table alone.
        taken = false;
    }
    // What the writer meets (a taker of rows that raises, memory it cannot
    // have) goes on up once the threads, which use the pass, are joined.
    std::exception_ptr failure;
    if (taken) {
        try {
            end = ready ? Write_chunks(pass, output) : Rows_end::stopped;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    {
        std::lock_guard<std::mutex> lock(pass.mutex);
        pass.stopping = true;
    }
    pass.slot_free.notify_all();
    Join_takers(pass);
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (taken && end == Rows_end::read_error) {
        Note_reading_problem(reader, pass.problem);
    }
    return taken;
}

bool Summarise_chunks(Line_reader& reader, const Column_plan& plan, Field_precision precision, int threads,
                      Summary_writer& writer, Progress& progress, Pass_end& end,
                      const std::function<bool()>& before_writing)
{
    Summary_pass pass = Summary_pass_of(plan, precision, writer, progress);
    pass.output.before_writing = &before_writing;
    Rows_end rows_end = Rows_end::table_end;
    const bool taken = Chunked_pass(reader, pass.plans, threads, pass.output, rows_end);
    if (taken) {
        end = Pass_end_of(rows_end);
    }
    return taken;
}
