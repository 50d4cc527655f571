#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

#include "run/file_io/file_io.h"
#include "run/file_io/stop_signals.h"
#include "run/output/summary_writer.h"

namespace {

// A group's lines may come on top of a full batch.
constexpr std::size_t group_lines_room = 8192;

}  // namespace

void Start_summary(Summary_writer& writer, int fd, std::uint64_t length)
{
    writer.fd = fd;
    writer.length = length;
    writer.pending.clear();
    writer.pending.reserve(Summary_batch_bytes(writer) + group_lines_room);
}

void Reserve_pending(Summary_writer& writer)
{
    writer.pending.reserve(std::max(summary_batch_limit, summary_write_bytes) + group_lines_room);
}

std::size_t Summary_batch_bytes(const Summary_writer& writer)
{
    // A compressed summary's writes are its flushes, whatever the batches.
    return writer.live || Compression_of(writer.encoding) != Compression::none ? summary_batch_limit
                                                                               : summary_write_bytes;
}

void Keep_live(Summary_writer& writer, bool live)
{
    writer.live = live;
}

std::string& Pending_lines(Summary_writer& writer)
{
    return writer.pending;
}

std::uint64_t Summary_length(const Summary_writer& writer)
{
    return writer.length;
}

// The compressing thread of one summary and the flushes handed to it.
struct Compressing_thread {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> waiting;  // the text of each flush, in order
    std::vector<std::string> spare;   // texts done with, to hand over again
    bool finish = false;              // the stream ends after the waiting texts
    bool ended = false;               // the thread has written the stream's end, or failed
    bool failed = false;              // a compression or a write failed: nothing more is written
    int error = 0;                    // errno as the failed write left it, 0 for a compressor's failure
    bool stop = false;                // the pass is done with the summary
    std::thread worker;

    Compressing_thread() = default;
    Compressing_thread(const Compressing_thread&) = delete;
    Compressing_thread& operator=(const Compressing_thread&) = delete;
    ~Compressing_thread()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        if (worker.joinable()) {
            worker.join();
        }
    }
};

bool Close_summary(Summary_writer& writer)
{
    writer.compressing.reset();
    return close(writer.fd) == 0;
}

namespace {

// Writes the compressed bytes whole, in one write unless the kernel takes
// fewer, or cuts the file back to where they started: the end of the last
// flush, which decompresses to whole lines.
bool Write_encoded(Summary_writer& writer)
{
    Begin_whole_lines();
    const std::size_t written = Write_bytes(writer.fd, writer.encoded);
    const bool whole = written == writer.encoded.size();
    // A file that cannot be cut, such as a FIFO, keeps what it took.
    if (whole || (written > 0 && ftruncate(writer.fd, static_cast<off_t>(writer.length)) != 0)) {
        writer.length += written;
    }
    End_whole_lines();
    writer.encoded.clear();
    return whole;
}

// Compresses text with a flush after it, and the stream's end when finish,
// and writes it all in one write.
bool Write_flush(Summary_writer& writer, std::string_view text, bool finish)
{
    const bool encoded = (text.empty() || Encode_flushed(writer.encoding, text, writer.encoded)) &&
                         (!finish || Finish_encoding(writer.encoding, writer.encoded));
    if (!encoded) {
        writer.encoded.clear();
        return false;
    }
    return Write_encoded(writer);
}

// Compresses the first length bytes of the unflushed lines with a flush
// after them, writes them and drops them.
bool Flush_lines(Summary_writer& writer, std::size_t length)
{
    const bool written = Write_flush(writer, std::string_view(writer.unflushed.data(), length), false);
    writer.unflushed.erase(0, length);
    return written;
}

// The thread's loop: compress and write each text handed over, then the
// stream's end, until a failure or the pass stops it.
void Compress_summary(Compressing_thread& shared, Summary_writer& writer)
{
    std::unique_lock<std::mutex> lock(shared.mutex);
    for (;;) {
        shared.changed.wait(lock, [&] { return shared.stop || shared.finish || !shared.waiting.empty(); });
        if (shared.stop || (shared.waiting.empty() && shared.finish)) {
            break;
        }
        std::string text = std::move(shared.waiting.front());
        shared.waiting.pop_front();
        const bool last = shared.waiting.empty() && shared.finish;
        lock.unlock();
        errno = 0;
        const bool written = Write_flush(writer, text, last);
        const int error = errno;
        text.clear();
        lock.lock();
        shared.spare.push_back(std::move(text));
        shared.failed = !written;
        shared.error = written ? 0 : error;
        shared.changed.notify_all();
        if (!written || last) {
            break;
        }
    }
    shared.ended = true;
    shared.changed.notify_all();
}

// Whether the thread has written all it was handed so far; when not, errno
// on the calling thread is set as the failed write left it on the thread.
// Called with the thread's mutex held.
bool Thread_written(const Compressing_thread& shared)
{
    if (shared.failed) {
        errno = shared.error;
    }
    return !shared.failed;
}

// Starts the compressing thread once the file is open for appending; false
// when no thread can be started, and the pass compresses on its own.
bool Start_compressing_thread(Summary_writer& writer)
{
    writer.compressing = std::make_shared<Compressing_thread>();
    try {
        writer.compressing->worker = std::thread(Compress_summary, std::ref(*writer.compressing), std::ref(writer));
    } catch (const std::system_error&) {
        writer.compressing.reset();
        return false;
    }
    return true;
}

// Hands the first length bytes of the unflushed lines to the thread, the
// stream's end after them when finish, waiting while the thread is
// compressed_flushes_waiting behind. False once the thread has failed.
bool Hand_over(Summary_writer& writer, std::size_t length, bool finish)
{
    Compressing_thread& shared = *writer.compressing;
    std::unique_lock<std::mutex> lock(shared.mutex);
    shared.changed.wait(lock, [&] { return shared.ended || shared.waiting.size() < compressed_flushes_waiting; });
    if (shared.ended) {
        return Thread_written(shared);
    }
    std::string text;
    if (!shared.spare.empty()) {
        text = std::move(shared.spare.back());
        shared.spare.pop_back();
    }
    text.assign(writer.unflushed, 0, length);
    writer.unflushed.erase(0, length);
    shared.waiting.push_back(std::move(text));
    shared.finish = finish;
    lock.unlock();
    shared.changed.notify_all();
    return true;
}

// Moves the pending lines behind the unflushed ones and flushes at every
// flush point they reach; all of them when flush_all. A summary that is not
// live is flushed by its thread, where one can be started.
bool Write_compressed(Summary_writer& writer, bool flush_all)
{
    writer.unflushed += writer.pending;
    writer.pending.clear();
    const bool threaded = writer.compressing != nullptr ||
                          (!flush_all && !writer.live && Start_compressing_thread(writer));
    while (writer.unflushed.size() >= compressed_flush_bytes) {
        // The unflushed lines are whole, so a newline ends them.
        const std::size_t point = writer.unflushed.find('\n', compressed_flush_bytes - 1) + 1;
        if (!(threaded ? Hand_over(writer, point, false) : Flush_lines(writer, point))) {
            return false;
        }
    }
    if (threaded) {
        if (flush_all && !writer.unflushed.empty()) {
            return Hand_over(writer, writer.unflushed.size(), false);
        }
        const std::lock_guard<std::mutex> lock(writer.compressing->mutex);
        return Thread_written(*writer.compressing);
    }
    return !(flush_all || writer.live) || writer.unflushed.empty() || Flush_lines(writer, writer.unflushed.size());
}

// Hands the last lines and the stream's end to the thread and waits for it
// to end.
bool Finish_on_thread(Summary_writer& writer)
{
    if (!Hand_over(writer, writer.unflushed.size(), true)) {
        return false;
    }
    Compressing_thread& shared = *writer.compressing;
    bool written = false;
    {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.changed.wait(lock, [&] { return shared.ended; });
        written = Thread_written(shared);
    }
    writer.compressing.reset();
    return written;
}

// The bytes of the first written bytes of the count texts, taken as one
// stream, up to and with the last newline among them.
std::size_t Whole_lines_of(const std::string* texts, std::size_t count, std::size_t written)
{
    std::size_t start = 0;  // where text k starts in the stream
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count && start < written; start += texts[k].size(), ++k) {
        const std::size_t within = std::min(written - start, texts[k].size());
        const std::size_t last_newline = within > 0 ? texts[k].rfind('\n', within - 1) : std::string::npos;
        if (last_newline != std::string::npos) {
            kept = start + last_newline + 1;
        }
    }
    return kept;
}

// Writes the count texts, whole lines each, to a plain summary, and empties
// them; when a write fails part-way, cuts the file back to the last whole
// line that reached it.
bool Write_plain_texts(Summary_writer& writer, std::string* texts, std::size_t count)
{
    std::size_t size = 0;
    for (std::size_t k = 0; k < count; ++k) {
        size += texts[k].size();
    }
    Begin_whole_lines();
    const std::size_t written = Write_texts(writer.fd, texts, count);
    const bool whole = written == size;
    const std::size_t kept = whole ? written : Whole_lines_of(texts, count, written);
    writer.length += kept;
    if (kept < written && ftruncate(writer.fd, static_cast<off_t>(writer.length)) != 0) {
        // A file that cannot be cut, such as a FIFO, keeps what it took.
        writer.length += written - kept;
    }
    End_whole_lines();
    for (std::size_t k = 0; k < count; ++k) {
        texts[k].clear();
    }
    return whole;
}

bool Write_plain(Summary_writer& writer)
{
    return Write_plain_texts(writer, &writer.pending, 1);
}

}  // namespace

bool Start_compressing(Summary_writer& writer, Compression compression)
{
    return Start_encoding(writer.encoding, compression);
}

bool Finish_summary(Summary_writer& writer)
{
    if (Compression_of(writer.encoding) == Compression::none) {
        return true;
    }
    // The last lines and the stream's end go out in one write.
    writer.unflushed += writer.pending;
    writer.pending.clear();
    if (writer.compressing != nullptr) {
        return Finish_on_thread(writer);
    }
    const bool written = Write_flush(writer, writer.unflushed, true);
    writer.unflushed.clear();
    return written;
}

bool Write_pending(Summary_writer& writer)
{
    return Compression_of(writer.encoding) == Compression::none ? Write_plain(writer) : Write_compressed(writer, false);
}

bool Write_pending_and(Summary_writer& writer, std::string* texts, std::size_t count)
{
    if (Compression_of(writer.encoding) != Compression::none) {
        for (std::size_t k = 0; k < count; ++k) {
            writer.pending += texts[k];
            texts[k].clear();
        }
        return Write_compressed(writer, false);
    }
    if (!writer.pending.empty() && !Write_plain(writer)) {
        for (std::size_t k = 0; k < count; ++k) {
            texts[k].clear();
        }
        return false;
    }
    return Write_plain_texts(writer, texts, count);
}

bool Write_pending_flushed(Summary_writer& writer)
{
    return Compression_of(writer.encoding) == Compression::none ? Write_plain(writer) : Write_compressed(writer, true);
}
