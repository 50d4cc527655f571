// A zstd table of several frames in a regular file is decoded on the pass's
// threads: its frames are found first, gathered into jobs of whole frames,
// and each worker decodes a job from the file into chunks as the one-thread
// decoder would decode the same frames, so that a damaged frame gives the
// same bytes before the damage and the same problem. The reader's decoder
// thread hands the chunks on job by job, in the table's order.
#ifdef DENDSUM_HAVE_ZSTD

#include "run/compression/zstd_frames.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
// For ZSTD_getFrameHeader, which tells a frame's kind, size of header and
// window before it is decoded.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include "run/compression/formats.h"
#include "run/compression/zstd_decoder.h"
#include "run/file_io/file_io.h"

namespace {

// Frames are gathered into jobs of at least this many compressed bytes, so
// that a table of many small frames is not handed over frame by frame.
constexpr std::uint64_t job_bytes_min = 1u << 16;
// A worker reads its job this many bytes at a time.
constexpr std::size_t job_input_bytes = 1u << 18;
// Chunks the job being handed on may have waiting besides the bound: it
// never waits for the jobs after it.
constexpr std::size_t reading_chunks_ahead = 4;
// A block's header: its last-block flag, its type and its size.
constexpr std::size_t block_header_bytes = 3;
constexpr std::uint32_t rle_block = 1;  // one byte, repeated
constexpr std::uint32_t reserved_block = 3;

// Whether size bytes at offset of the file are there and read into bytes.
bool Read_whole(int fd, char* bytes, std::size_t size, std::uint64_t offset)
{
    return Read_some_at(fd, bytes, size, offset) == static_cast<ssize_t>(size);
}

// The compressed bytes of the frame at at in the table of size bytes, whose
// first byte is at first_offset of the file, read header by header as
// ZSTD_findFrameCompressedSize walks a frame: the file is not mapped, which
// would bring every page of it in. 0 when the frame cannot be found whole
// or needs a window over the one-thread decoder's limit; data_frame tells a
// frame from a skippable one.
std::uint64_t Frame_bytes(int fd, std::uint64_t first_offset, std::uint64_t at, std::uint64_t size, bool& data_frame)
{
    char header_bytes[ZSTD_FRAMEHEADERSIZE_MAX];
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof header_bytes, size - at));
    ZSTD_frameHeader header;
    if (!Read_whole(fd, header_bytes, wanted, first_offset + at) ||
        ZSTD_getFrameHeader(&header, header_bytes, wanted) != 0) {
        return 0;
    }
    data_frame = header.frameType == ZSTD_frame;
    if (!data_frame) {
        // Its header gives no headerSize, only the size of what follows it.
        const std::uint64_t end = at + ZSTD_SKIPPABLEHEADERSIZE + header.frameContentSize;
        return end <= size ? end - at : 0;
    }
    if (header.windowSize > (std::uint64_t{1} << zstd_window_log_max)) {
        return 0;
    }
    std::uint64_t end = at + header.headerSize;
    for (bool last = false; !last;) {
        unsigned char block[block_header_bytes];
        if (size - end < block_header_bytes ||
            !Read_whole(fd, reinterpret_cast<char*>(block), block_header_bytes, first_offset + end)) {
            return 0;
        }
        const std::uint32_t block_header = block[0] | block[1] << 8 | block[2] << 16;
        last = (block_header & 1) != 0;
        const std::uint32_t type = block_header >> 1 & 3;
        if (type == reserved_block) {
            return 0;
        }
        end += block_header_bytes + (type == rle_block ? 1 : block_header >> 3);
        if (end > size) {
            return 0;
        }
    }
    end += header.checksumFlag != 0 ? 4 : 0;
    return end <= size ? end - at : 0;
}

}  // namespace

std::vector<Frames_job> Frames_jobs(int fd, std::uint64_t first_offset)
{
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) <= first_offset) {
        return {};
    }
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size) - first_offset;
    std::vector<Frames_job> jobs;
    std::size_t data_frames = 0;
    for (std::uint64_t at = 0; at < size;) {
        bool data_frame = false;
        const std::uint64_t frame_bytes = Frame_bytes(fd, first_offset, at, size, data_frame);
        if (frame_bytes == 0) {
            return {};
        }
        data_frames += data_frame ? 1 : 0;
        if (jobs.empty() || jobs.back().end - jobs.back().begin >= job_bytes_min) {
            jobs.push_back({at, at});
        }
        at += frame_bytes;
        jobs.back().end = at;
    }
    if (data_frames < 2) {
        return {};
    }
    return jobs;
}

namespace {

// Decoded bytes of a job, decoded_block at most.
struct Frames_chunk {
    std::vector<char> bytes;
    std::size_t size = 0;
};

struct Job_output {
    std::deque<Frames_chunk> ready;
    bool finished = false;
    Read_problem problem = Read_problem::none;  // what ended the job, when it failed
};

struct Frames_shared {
    int fd = -1;
    std::uint64_t first_offset = 0;
    std::vector<Frames_job> jobs;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Job_output> outputs;
    std::size_t next_job = 0;              // the next a worker takes
    std::size_t reading = 0;               // the job whose bytes are handed on now
    std::size_t waiting_bytes = 0;         // in chunks decoded and not yet handed on
    std::vector<std::vector<char>> spare;  // chunk buffers handed on, to fill again
    bool failed = false;                   // a job failed: no later job is started
    bool stop = false;                     // the table is done with
};

Frames_chunk New_chunk(Frames_shared& shared)
{
    Frames_chunk chunk;
    {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        if (!shared.spare.empty()) {
            chunk.bytes = std::move(shared.spare.back());
            shared.spare.pop_back();
        }
    }
    chunk.bytes.resize(decoded_block);
    return chunk;
}

// Queues a full chunk of job j, first waiting while the chunks waiting
// fill zstd_frames_memory_limit, unless j is the job being handed on and has
// few chunks waiting. False when the table is done with.
bool Queue_chunk(Frames_shared& shared, std::size_t j, Frames_chunk&& chunk)
{
    std::unique_lock<std::mutex> lock(shared.mutex);
    shared.changed.wait(lock, [&] {
        return shared.stop || shared.waiting_bytes + chunk.bytes.size() <= zstd_frames_memory_limit ||
               (j == shared.reading && shared.outputs[j].ready.size() < reading_chunks_ahead);
    });
    if (shared.stop) {
        return false;
    }
    shared.outputs[j].ready.push_back(std::move(chunk));
    shared.waiting_bytes += shared.outputs[j].ready.back().bytes.size();
    lock.unlock();
    shared.changed.notify_all();
    return true;
}

// Queues job j's last chunk and says how the job ended.
void Finish_job(Frames_shared& shared, std::size_t j, Frames_chunk&& last, Read_problem problem)
{
    {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        Job_output& output = shared.outputs[j];
        try {
            if (last.size > 0) {
                output.ready.push_back(std::move(last));
                shared.waiting_bytes += output.ready.back().bytes.size();
            }
        } catch (const std::bad_alloc&) {
            problem = Read_problem::out_of_memory;
        }
        output.finished = true;
        output.problem = problem;
        shared.failed = shared.failed || problem != Read_problem::none;
    }
    shared.changed.notify_all();
}

// Decodes job j into chunks, the last one left in chunk, with how it ended in
// problem: none at the end of its last frame. False when the table is done
// with before that.
bool Decode_job(Frames_shared& shared, std::size_t j, Zstd_decoder& decoder, std::vector<char>& input,
                Frames_chunk& chunk, Read_problem& problem)
{
    const Frames_job job = shared.jobs[j];
    decoder.Restart();
    std::uint64_t at = job.begin;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool ended = false;
    for (;;) {
        if (chunk.size == chunk.bytes.size()) {
            if (!Queue_chunk(shared, j, std::move(chunk))) {
                return false;
            }
            chunk = New_chunk(shared);
        }
        if (begin == end && !ended) {
            const std::uint64_t left = job.end - at;
            const ssize_t got = left == 0
                                    ? 0
                                    : Read_some_at(shared.fd, input.data(), std::min<std::uint64_t>(input.size(), left),
                                                   shared.first_offset + at);
            if (got < 0) {
                problem = Read_problem::read_error;
                return true;
            }
            begin = 0;
            end = static_cast<std::size_t>(got);
            ended = got == 0;
            at += static_cast<std::uint64_t>(got);
        }
        std::size_t consumed = 0;
        std::size_t made = 0;
        problem = decoder.Decode(std::string_view(input.data() + begin, end - begin), ended,
                                 chunk.bytes.data() + chunk.size, chunk.bytes.size() - chunk.size, consumed, made);
        begin += consumed;
        chunk.size += made;
        if (problem != Read_problem::none) {
            return true;
        }
        if (consumed == 0 && made == 0 && (ended || begin < end)) {
            // Nothing more comes: the job's end, or its frames cut short or stuck.
            problem = ended && begin == end && decoder.complete ? Read_problem::none : Read_problem::damaged;
            return true;
        }
    }
}

// A worker's loop: take the next job and decode it, until there are none,
// one has failed or the table is done with.
void Run_worker(Frames_shared& shared, Zstd_decoder& decoder)
{
    std::vector<char> input;
    for (;;) {
        std::size_t j = 0;
        {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            if (shared.stop || shared.failed || shared.next_job == shared.jobs.size()) {
                return;
            }
            j = shared.next_job++;
        }
        Frames_chunk chunk;
        Read_problem problem = Read_problem::none;
        try {
            input.resize(job_input_bytes);
            chunk = New_chunk(shared);
            if (!Decode_job(shared, j, decoder, input, chunk, problem)) {
                return;
            }
        } catch (const std::bad_alloc&) {
            problem = Read_problem::out_of_memory;
        }
        Finish_job(shared, j, std::move(chunk), problem);
    }
}

// Hands on the chunks of the workers' jobs in the table's order. The file's
// bytes the decoder thread reads are taken as far as the jobs handed on
// reach, so that the reader's count of the file's bytes read moves on.
struct Zstd_frames_decoder final : Stream_decoder {
    Frames_shared shared;
    std::vector<std::unique_ptr<Zstd_decoder>> decoders;  // one a worker
    std::vector<std::thread> workers;
    Frames_chunk current;        // the chunk being handed on
    std::size_t current_at = 0;  // what of it is handed on
    std::uint64_t through = 0;   // the end of the last job handed on
    std::uint64_t taken_in = 0;  // the file's bytes taken so far

    Zstd_frames_decoder() = default;
    Zstd_frames_decoder(const Zstd_frames_decoder&) = delete;
    Zstd_frames_decoder& operator=(const Zstd_frames_decoder&) = delete;

    ~Zstd_frames_decoder() override
    {
        {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            shared.stop = true;
        }
        shared.changed.notify_all();
        for (std::thread& worker : workers) {
            worker.join();
        }
    }

    Read_problem Decode(std::string_view in, bool /*input_ended*/, char* out, std::size_t room, std::size_t& consumed,
                        std::size_t& made) override
    {
        made = 0;
        Read_problem problem = Read_problem::none;
        if (current_at == current.size && !complete) {
            problem = Next_chunk();
        }
        consumed = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), through - taken_in));
        taken_in += consumed;
        if (problem != Read_problem::none) {
            return problem;
        }
        if (complete) {
            // Bytes after the frames found: the file grew since.
            return consumed < in.size() ? Read_problem::damaged : Read_problem::none;
        }
        made = std::min(room, current.size - current_at);
        std::copy_n(current.bytes.data() + current_at, made, out);
        current_at += made;
        return Read_problem::none;
    }

    // Gives back the chunk handed on and takes the next of the table,
    // waiting for its worker; complete after the last job's, the job's
    // problem after a failed job's last chunk.
    Read_problem Next_chunk()
    {
        std::unique_lock<std::mutex> lock(shared.mutex);
        if (!current.bytes.empty()) {
            shared.waiting_bytes -= current.bytes.size();
            shared.spare.push_back(std::move(current.bytes));
            current = Frames_chunk();
        }
        for (;;) {
            Job_output& output = shared.outputs[shared.reading];
            shared.changed.wait(lock, [&] { return !output.ready.empty() || output.finished; });
            if (!output.ready.empty()) {
                current = std::move(output.ready.front());
                output.ready.pop_front();
                current_at = 0;
                lock.unlock();
                shared.changed.notify_all();
                return Read_problem::none;
            }
            if (output.problem != Read_problem::none) {
                return output.problem;
            }
            through = shared.jobs[shared.reading].end;
            ++shared.reading;
            shared.changed.notify_all();
            if (shared.reading == shared.jobs.size()) {
                complete = true;
                return Read_problem::none;
            }
        }
    }
};

}  // namespace

std::unique_ptr<Stream_decoder> New_frames_decoder(const Decoder_setup& setup, std::vector<Frames_job>&& jobs)
{
    auto frames = std::make_unique<Zstd_frames_decoder>();
    Frames_shared& shared = frames->shared;
    shared.fd = setup.fd;
    shared.first_offset = static_cast<std::uint64_t>(setup.first_offset);
    shared.outputs.resize(jobs.size());
    shared.jobs = std::move(jobs);
    const std::size_t workers = std::min(static_cast<std::size_t>(setup.threads), shared.jobs.size());
    for (std::size_t i = 0; i < workers; ++i) {
        std::unique_ptr<Zstd_decoder> decoder = New_zstd_decoder();
        if (decoder == nullptr) {
            break;
        }
        frames->decoders.push_back(std::move(decoder));
    }
    frames->workers.reserve(frames->decoders.size());
    try {
        for (const std::unique_ptr<Zstd_decoder>& decoder : frames->decoders) {
            frames->workers.emplace_back(Run_worker, std::ref(shared), std::ref(*decoder));
        }
    } catch (const std::system_error&) {
        // The workers started take every job between them.
    }
    if (frames->workers.empty()) {
        return nullptr;
    }
    return frames;
}

#endif
