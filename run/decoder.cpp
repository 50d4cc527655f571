#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <lzma.h>
#include <poll.h>
#include <unistd.h>
#include <zlib.h>
#ifdef DENDSUM_HAVE_ZSTD
#include <zstd.h>
#include <zstd_errors.h>
#endif

#include "run/compression.h"

namespace {

constexpr std::size_t input_block = 1u << 18;
// Blocks decoded ahead of the reader, besides the one it reads.
constexpr std::size_t blocks_ahead = 3;

bool Starts_with(std::string_view bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() && bytes.compare(0, prefix.size(), prefix) == 0;
}

bool Ends_with(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A zstd file may start with a skippable frame, whose magic number is
// 0x184D2A50 to 0x184D2A5F, little-endian.
bool Starts_with_skippable_frame(std::string_view bytes)
{
    return bytes.size() >= 4 && (static_cast<unsigned char>(bytes[0]) & 0xF0) == 0x50 && bytes[1] == '\x2A' &&
           bytes[2] == '\x4D' && bytes[3] == '\x18';
}

enum class Step { ok, damaged, too_large };

// The decompressor of one stream, whatever its format.
struct Stream_decoder {
    Compression compression = Compression::none;
    bool complete = false;  // the last member or frame has ended and nothing of a next one was read
    z_stream gzip = {};
    lzma_stream xz = LZMA_STREAM_INIT;
#ifdef DENDSUM_HAVE_ZSTD
    ZSTD_DCtx* zstd = nullptr;
#endif

    Stream_decoder() = default;
    Stream_decoder(const Stream_decoder&) = delete;
    Stream_decoder& operator=(const Stream_decoder&) = delete;
    ~Stream_decoder()
    {
        if (compression == Compression::gzip) {
            inflateEnd(&gzip);
        }
        lzma_end(&xz);
#ifdef DENDSUM_HAVE_ZSTD
        ZSTD_freeDCtx(zstd);
#endif
    }
};

bool Open_decoder(Stream_decoder& decoder, Compression compression)
{
    switch (compression) {
    case Compression::gzip:
        // 16 + the largest window: the gzip wrapper only, with its CRC-32 checked.
        if (inflateInit2(&decoder.gzip, 16 + MAX_WBITS) != Z_OK) {
            return false;
        }
        break;
    case Compression::xz:
        if (lzma_stream_decoder(&decoder.xz, xz_memory_limit, LZMA_CONCATENATED) != LZMA_OK) {
            return false;
        }
        break;
    case Compression::zstd:
#ifdef DENDSUM_HAVE_ZSTD
        decoder.zstd = ZSTD_createDCtx();
        if (decoder.zstd == nullptr ||
            ZSTD_isError(ZSTD_DCtx_setParameter(decoder.zstd, ZSTD_d_windowLogMax, zstd_window_log_max)) != 0) {
            return false;
        }
        break;
#else
        return false;
#endif
    case Compression::none:
        return false;
    }
    decoder.compression = compression;
    return true;
}

// Decodes what it can of in into out. input_ended: in holds the file's last
// bytes. A call that consumes and makes nothing with the input ended leaves
// the stream complete or truncated, as decoder.complete says.
Step Decode_step(Stream_decoder& decoder, std::string_view in, bool input_ended, char* out, std::size_t room,
                 std::size_t& consumed, std::size_t& made)
{
    consumed = 0;
    made = 0;
    switch (decoder.compression) {
    case Compression::gzip: {
        z_stream& z = decoder.gzip;
        if (!in.empty()) {
            decoder.complete = false;
        }
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = static_cast<uInt>(room);
        const int result = inflate(&z, Z_NO_FLUSH);
        consumed = in.size() - z.avail_in;
        made = room - z.avail_out;
        if (result == Z_STREAM_END) {
            // Another member may follow, as concatenated gzip files have.
            decoder.complete = true;
            return inflateReset(&z) == Z_OK ? Step::ok : Step::damaged;
        }
        return result == Z_OK || result == Z_BUF_ERROR ? Step::ok : Step::damaged;
    }
    case Compression::xz: {
        if (decoder.complete) {
            return in.empty() ? Step::ok : Step::damaged;
        }
        lzma_stream& x = decoder.xz;
        x.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
        x.avail_in = in.size();
        x.next_out = reinterpret_cast<std::uint8_t*>(out);
        x.avail_out = room;
        const lzma_ret result = lzma_code(&x, input_ended ? LZMA_FINISH : LZMA_RUN);
        consumed = in.size() - x.avail_in;
        made = room - x.avail_out;
        if (result == LZMA_STREAM_END) {
            decoder.complete = true;
        }
        if (result == LZMA_MEMLIMIT_ERROR) {
            return Step::too_large;
        }
        return result == LZMA_OK || result == LZMA_STREAM_END ? Step::ok : Step::damaged;
    }
    case Compression::zstd: {
#ifdef DENDSUM_HAVE_ZSTD
        ZSTD_inBuffer input = {in.data(), in.size(), 0};
        ZSTD_outBuffer output = {out, room, 0};
        const std::size_t result = ZSTD_decompressStream(decoder.zstd, &output, &input);
        consumed = input.pos;
        made = output.pos;
        if (ZSTD_isError(result) != 0) {
            return ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge ? Step::too_large
                                                                                         : Step::damaged;
        }
        // 0: a frame has ended and all of it is out; looked at only after a
        // call that did something, since an idle call between frames asks
        // for the next frame's header.
        if (consumed > 0 || made > 0) {
            decoder.complete = result == 0;
        }
        return Step::ok;
#else
        static_cast<void>(input_ended);
        return Step::damaged;
#endif
    }
    case Compression::none:
        break;
    }
    return Step::damaged;
}

std::string Too_large_problem(Compression compression)
{
    return compression == Compression::zstd
               ? " (zstd window over " + std::to_string((1u << zstd_window_log_max) >> 20) + " MiB)"
               : " (xz needs over " + std::to_string(xz_memory_limit >> 20) + " MiB to decode)";
}

// What the thread reads and where it is in the file.
struct Input {
    int fd = -1;
    std::vector<char> bytes;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool ended = false;
    std::uint64_t consumed = 0;  // file bytes taken so far
    bool may_wait = false;       // a read may wait for the file's writer: a pipe, a FIFO
};

// Whether a read of fd would return without waiting: bytes, its end or an error are there.
bool Readable_now(int fd)
{
    struct pollfd ready = {fd, POLLIN, 0};
    for (;;) {
        const int result = poll(&ready, 1, 0);
        if (result >= 0) {
            return result > 0;
        }
        if (errno != EINTR) {
            return true;  // the read itself will tell
        }
    }
}

// Reads more of the file once the input bytes are used up. False on a read error.
bool Refill(Input& input)
{
    if (input.begin < input.end || input.ended) {
        return true;
    }
    for (;;) {
        const ssize_t got = read(input.fd, input.bytes.data(), input.bytes.size());
        if (got >= 0) {
            input.begin = 0;
            input.end = static_cast<std::size_t>(got);
            input.ended = got == 0;
            input.consumed += static_cast<std::uint64_t>(got);
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// Fills block.bytes after its headroom with up to decoded_block bytes. A
// table that arrives through a pipe hands on what it has decoded before a
// read that would wait, so that its records are summarised as they arrive.
void Decode_block(Stream_decoder& decoder, Input& input, Decoded_block& block)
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
            break;
        }
        std::size_t consumed = 0;
        std::size_t made = 0;
        const Step step = Decode_step(decoder,
                                      std::string_view(input.bytes.data() + input.begin, input.end - input.begin),
                                      input.ended, out + block.size, decoded_block - block.size, consumed, made);
        input.begin += consumed;
        block.size += made;
        if (step != Step::ok) {
            block.status = Decode_status::error;
            if (step == Step::too_large) {
                block.problem = Too_large_problem(decoder.compression);
            }
            break;
        }
        if (consumed == 0 && made == 0 && (input.ended || input.begin < input.end)) {
            // Nothing more comes: the end, or a stream cut short or stuck.
            block.status = input.ended && input.begin == input.end && decoder.complete ? Decode_status::end
                                                                                       : Decode_status::error;
            break;
        }
    }
    block.compressed_through = input.consumed - (input.end - input.begin);
}

}  // namespace

struct Decoder_thread {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<char>> free_buffers;
    std::deque<Decoded_block> ready;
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

// The thread's loop: decode a block into each free buffer until the stream
// ends, fails or the reader stops it.
void Decode_table(Decoder_thread& shared, Input input, Compression compression)
{
    Stream_decoder decoder;
    const bool opened = Open_decoder(decoder, compression);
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
        if (block.bytes.size() < decoded_headroom + decoded_block) {
            block.bytes.resize(decoded_headroom + decoded_block);
        }
        if (opened) {
            Decode_block(decoder, input, block);
        } else {
            block.status = Decode_status::error;
        }
        more = block.status == Decode_status::more;
        {
            const std::lock_guard<std::mutex> lock(shared.mutex);
            shared.ready.push_back(std::move(block));
        }
        shared.changed.notify_all();
    }
}

}  // namespace

Compression Detect_compression(std::string_view first_bytes)
{
    using namespace std::string_view_literals;
    if (Starts_with(first_bytes, "\x1f\x8b"sv)) {
        return Compression::gzip;
    }
    if (Starts_with(first_bytes, "\x28\xb5\x2f\xfd"sv) || Starts_with_skippable_frame(first_bytes)) {
        return Compression::zstd;
    }
    if (Starts_with(first_bytes, "\xfd\x37\x7a\x58\x5a\x00"sv)) {
        return Compression::xz;
    }
    return Compression::none;
}

Compression Compression_of_name(const std::string& name)
{
    if (Ends_with(name, ".gz")) {
        return Compression::gzip;
    }
    if (Ends_with(name, ".zst")) {
        return Compression::zstd;
    }
    if (Ends_with(name, ".xz")) {
        return Compression::xz;
    }
    return Compression::none;
}

bool Compression_built_in(Compression compression)
{
#ifdef DENDSUM_HAVE_ZSTD
    static_cast<void>(compression);
    return true;
#else
    return compression != Compression::zstd;
#endif
}

bool Start_decoding(Decoding& decoding, int fd, bool may_wait, Compression compression, std::string_view first_bytes)
{
    decoding.thread = std::make_shared<Decoder_thread>();
    Decoder_thread& shared = *decoding.thread;
    for (std::size_t i = 0; i < blocks_ahead; ++i) {
        shared.free_buffers.emplace_back(decoded_headroom + decoded_block);
    }
    Input input;
    input.fd = fd;
    input.bytes.assign(first_bytes.begin(), first_bytes.end());
    input.bytes.resize(input_block > first_bytes.size() ? input_block : first_bytes.size());
    input.end = first_bytes.size();
    input.consumed = first_bytes.size();
    input.may_wait = may_wait;
    try {
        shared.worker = std::thread(Decode_table, std::ref(shared), std::move(input), compression);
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
    shared.ready.pop_front();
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
