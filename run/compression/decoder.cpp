#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "run/compression/compression.h"
#include "run/compression/format_table.h"
#include "run/compression/formats.h"
#include "run/file_io/file_io.h"

namespace {

constexpr std::size_t input_block = 1u << 18;
// Blocks decoded ahead of the reader, besides the one it reads.
constexpr std::size_t blocks_ahead = 3;

// What the thread reads and where it is in the file.
struct Compressed_input {
    int fd = -1;
    std::vector<char> bytes;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool ended = false;
    std::uint64_t consumed = 0;      // file bytes taken so far
    bool may_wait = false;           // a read may wait for the file's writer: a pipe, a FIFO
    std::int64_t first_offset = -1;  // where the first byte is in a regular file; -1 in a stream
    int threads = 1;                 // the threads the decompressor may take
};

// Reads more of the file once the input bytes are used up. False on a read error.
bool Refill(Compressed_input& input)
{
    if (input.begin < input.end || input.ended) {
        return true;
    }
    const ssize_t got = Read_some(input.fd, input.bytes.data(), input.bytes.size());
    if (got < 0) {
        return false;
    }
    input.begin = 0;
    input.end = static_cast<std::size_t>(got);
    input.ended = got == 0;
    input.consumed += static_cast<std::uint64_t>(got);
    return true;
}

// Fills block.bytes after its headroom with up to decoded_block bytes. A
// table that arrives through a pipe hands on what it has decoded before a
// read that would wait, so that its records are summarised as they arrive.
void Decode_block(Stream_decoder& decoder, Compressed_input& input, Decoded_block& block)
{
    char* const out = block.bytes.data() + decoded_headroom;
    block.size = 0;
    block.status = Decode_status::more;
    while (block.size < decoded_block) {
        if (block.size > 0 && input.may_wait && !input.ended && input.begin == input.end && !Readable_now(input.fd)) {
            break;
        }
        if (!Refill(input)) {
            block.status = Decode_status::error;
            block.problem = Read_problem::read_error;
            break;
        }
        std::size_t consumed = 0;
        std::size_t made = 0;
        const Read_problem problem =
            decoder.Decode(std::string_view(input.bytes.data() + input.begin, input.end - input.begin), input.ended,
                           out + block.size, decoded_block - block.size, consumed, made);
        input.begin += consumed;
        block.size += made;
        // Bytes of earlier blocks are the reader's already.
        block.size -= std::min(block.size, decoder.taken_back);
        decoder.taken_back = 0;
        if (problem != Read_problem::none) {
            block.status = Decode_status::error;
            block.problem = problem;
            break;
        }
        if (consumed == 0 && made == 0 && (input.ended || input.begin < input.end)) {
            // Nothing more comes: the end, or a stream cut short or stuck.
            if (input.ended && input.begin == input.end && decoder.complete) {
                block.status = Decode_status::end;
            } else {
                block.status = Decode_status::error;
                block.problem = Read_problem::damaged;
            }
            break;
        }
    }
    block.compressed_through = input.consumed - (input.end - input.begin);
}

}  // namespace

struct Decoder_thread {
    std::mutex mutex;
    std::condition_variable changed;
    // Both with room for every buffer there is, reserved at the start, so
    // that handing a block or a buffer over allocates nothing: the block
    // that says memory ran out must get through.
    std::vector<std::vector<char>> free_buffers;
    std::vector<Decoded_block> ready;
    std::atomic<bool> stop{false};
    std::thread worker;

    Decoder_thread() = default;
    Decoder_thread(const Decoder_thread&) = delete;
    Decoder_thread& operator=(const Decoder_thread&) = delete;
    // The reader is done with the table: the thread stops at its next look
    // at the flag.
    ~Decoder_thread()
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

namespace {

// The decompressor, or why there is none.
std::unique_ptr<Stream_decoder> Open_or_say_why(Compression compression, Gzip_inflater inflater,
                                                const Compressed_input& input, Read_problem& problem)
{
    const Compression_format* const format = Format_of(compression);
    try {
        std::unique_ptr<Stream_decoder> decoder =
            format == nullptr ? nullptr : format->open_decoder({inflater, input.fd, input.first_offset, input.threads});
        problem = decoder == nullptr ? Read_problem::no_decoder : Read_problem::none;
        return decoder;
    } catch (const std::bad_alloc&) {
        problem = Read_problem::out_of_memory;
        return nullptr;
    }
}

// Fills the block, or says why it cannot. When memory runs out the block
// keeps the bytes decoded before, and its buffer, at least the headroom
// large, stays as it was given if it could not grow.
void Fill_block(Stream_decoder* decoder, Read_problem open_problem, Compressed_input& input, Decoded_block& block)
{
    try {
        if (block.bytes.size() < decoded_headroom + decoded_block) {
            block.bytes.resize(decoded_headroom + decoded_block);
        }
        if (decoder != nullptr) {
            Decode_block(*decoder, input, block);
            return;
        }
        block.problem = open_problem;
    } catch (const std::bad_alloc&) {
        block.problem = Read_problem::out_of_memory;
        block.compressed_through = input.consumed - (input.end - input.begin);
    }
    block.status = Decode_status::error;
}

// The thread's loop: decode a block into each free buffer until the stream
// ends, fails or the reader stops it.
void Decode_table(Decoder_thread& shared, Compressed_input input, Compression compression, Gzip_inflater inflater)
{
    Read_problem open_problem = Read_problem::none;
    const std::unique_ptr<Stream_decoder> decoder = Open_or_say_why(compression, inflater, input, open_problem);
    for (bool more = true; more;) {
        Decoded_block block;
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.changed.wait(lock, [&] { return shared.stop || !shared.free_buffers.empty(); });
            if (shared.stop) {
                return;
            }
            block.bytes = std::move(shared.free_buffers.back());
            shared.free_buffers.pop_back();
        }
        Fill_block(decoder.get(), open_problem, input, block);
        more = block.status == Decode_status::more;
        {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            shared.ready.push_back(std::move(block));
        }
        shared.changed.notify_all();
    }
}

}  // namespace

bool Gzip_inflater_built_in(Gzip_inflater inflater)
{
#ifdef DENDSUM_HAVE_ISAL
    static_cast<void>(inflater);
    return true;
#else
    return inflater == Gzip_inflater::zlib;
#endif
}

Gzip_inflater Gzip_inflater_of(const char* setting)
{
    if (setting != nullptr && std::string_view(setting) == "zlib") {
        return Gzip_inflater::zlib;
    }
    return Gzip_inflater_built_in(Gzip_inflater::isal) ? Gzip_inflater::isal : Gzip_inflater::zlib;
}

bool Start_decoding(Decoding& decoding, int fd, bool may_wait, Compression compression, std::string_view first_bytes,
                    int threads)
{
    decoding.thread = std::make_shared<Decoder_thread>();
    Decoder_thread& shared = *decoding.thread;
    // The reader's own buffer joins these once it takes the first block.
    shared.free_buffers.reserve(blocks_ahead + 1);
    shared.ready.reserve(blocks_ahead + 1);
    for (std::size_t i = 0; i < blocks_ahead; ++i) {
        shared.free_buffers.emplace_back(decoded_headroom + decoded_block);
    }
    Compressed_input input;
    input.fd = fd;
    input.bytes.assign(first_bytes.begin(), first_bytes.end());
    input.bytes.resize(input_block > first_bytes.size() ? input_block : first_bytes.size());
    input.end = first_bytes.size();
    input.consumed = first_bytes.size();
    input.may_wait = may_wait;
    input.threads = threads;
    if (!may_wait) {
        const off_t position = lseek(fd, 0, SEEK_CUR);
        input.first_offset = position < 0 ? -1 : position - static_cast<off_t>(first_bytes.size());
    }
    try {
        shared.worker = std::thread(Decode_table, std::ref(shared), std::move(input), compression,
                                    Gzip_inflater_of(std::getenv("DENDSUM_GZIP_INFLATER")));
    } catch (const std::system_error&) {
        decoding.thread.reset();
        return false;
    }
    return true;
}

void Take_block(Decoding& decoding, Decoded_block& block)
{
    Decoder_thread& shared = *decoding.thread;
    std::unique_lock<std::mutex> lock(shared.mutex);
    shared.changed.wait(lock, [&] { return !shared.ready.empty(); });
    block = std::move(shared.ready.front());
    shared.ready.erase(shared.ready.begin());
}

void Return_buffer(Decoding& decoding, std::vector<char>&& buffer)
{
    Decoder_thread& shared = *decoding.thread;
    {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        shared.free_buffers.push_back(std::move(buffer));
    }
    shared.changed.notify_all();
}

void Stop_decoding(Decoding& decoding)
{
    decoding.thread.reset();
}
