/*
 * Decodes and encodes xz through liblzma. Open_xz_decoder chooses between the threaded and the
 * one-thread decoder: with two threads or more and a known first offset, it first has the table's
 * indexes and block headers read, and takes threads only when there are several blocks and each
 * fits the memory limit. Either way an Xz_decoder carries the result, so Decode runs alike over
 * both. The probe reads by pread and leaves the fd's position alone, so decoding can start
 * afterwards as if nothing had been read; a probe that fails merely leads to the one-thread
 * decoder.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run/compression/format_table.h"
#include "run/compression/formats.h"

namespace {

struct Xz_decoder final : Stream_decoder {
    // Begins as LZMA_STREAM_INIT so that the destructor's lzma_end is valid even when setting up
    // the decoder failed.
    lzma_stream x = LZMA_STREAM_INIT;

    ~Xz_decoder() override { lzma_end(&x); }

    Read_problem Decode(std::string_view in, bool input_ended, char* out, std::size_t room, std::size_t& consumed,
                        std::size_t& made) override
    {
        // Once the end has been seen, liblzma is not called again: further bytes mean damage, an
        // empty call is fine. consumed and made are not written on this path.
        if (complete) {
            return in.empty() ? Read_problem::none : Read_problem::damaged;
        }
        x.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
        x.avail_in = in.size();
        x.next_out = reinterpret_cast<std::uint8_t*>(out);
        x.avail_out = room;
        // Under LZMA_CONCATENATED another stream may follow, so liblzma reports LZMA_STREAM_END
        // only when given LZMA_FINISH. complete therefore stays false until the caller says the
        // input has ended.
        const lzma_ret result = lzma_code(&x, input_ended ? LZMA_FINISH : LZMA_RUN);
        consumed = in.size() - x.avail_in;
        made = room - x.avail_out;
        if (result == LZMA_STREAM_END) {
            complete = true;
        }
        if (result == LZMA_MEMLIMIT_ERROR) {
            return Read_problem::xz_memory_too_large;
        }
        if (result == LZMA_MEM_ERROR) {
            return Read_problem::out_of_memory;
        }
        // LZMA_BUF_ERROR, which liblzma gives at the second call in a row that can make no
        // progress, lands here as damaged, as a stream cut short does.
        return result == LZMA_OK || result == LZMA_STREAM_END ? Read_problem::none : Read_problem::damaged;
    }
};

struct Xz_encoder final : Stream_encoder {
    lzma_stream x = LZMA_STREAM_INIT;

    ~Xz_encoder() override { lzma_end(&x); }

    bool Encode(std::string_view text, bool finish, std::string& out) override
    {
        x.next_in = reinterpret_cast<const std::uint8_t*>(text.data());
        x.avail_in = text.size();
        // liblzma wants the same action, and the input it left untouched, until it answers
        // LZMA_STREAM_END, so only the output is renewed each round. next_out is set again because
        // resize may move the string. LZMA_OK means another round; LZMA_STREAM_END marks a
        // finished flush as well as the finished stream.
        for (;;) {
            const std::size_t before = out.size();
            out.resize(before + encoded_output_step);
            x.next_out = reinterpret_cast<std::uint8_t*>(&out[before]);
            x.avail_out = encoded_output_step;
            const lzma_ret result = lzma_code(&x, finish ? LZMA_FINISH : LZMA_SYNC_FLUSH);
            out.resize(before + encoded_output_step - x.avail_out);
            if (result == LZMA_STREAM_END) {
                return true;
            }
            if (result != LZMA_OK) {
                return false;
            }
        }
    }
};

// Feeds the file info decoder x the bytes it asks for, read with pread from
// the table, whose first byte is at first_offset of the file, so that the
// fd's position stays where it is. LZMA_STREAM_END once every stream's index
// has been read whole.
lzma_ret Read_indexes(lzma_stream& x, int fd, std::uint64_t first_offset, std::uint64_t table_bytes)
{
    std::vector<std::uint8_t> bytes(1u << 16);
    std::uint64_t position = 0;
    for (;;) {
        if (x.avail_in == 0) {
            // The inner min keeps the subtraction from wrapping when position is at or past the
            // end. With 100000 table bytes and position 99000, 1000 are wanted; at 100000 none
            // are, and the loop ends with LZMA_DATA_ERROR instead of asking again.
            const std::uint64_t wanted =
                std::min<std::uint64_t>(bytes.size(), table_bytes - std::min(position, table_bytes));
            const ssize_t got = wanted == 0 ? 0
                                            : pread(fd, bytes.data(), static_cast<std::size_t>(wanted),
                                                    static_cast<off_t>(first_offset + position));
            if (got <= 0) {
                return LZMA_DATA_ERROR;
            }
            x.next_in = bytes.data();
            x.avail_in = static_cast<std::size_t>(got);
            position += static_cast<std::uint64_t>(got);
        }
        const lzma_ret result = lzma_code(&x, LZMA_RUN);
        if (result == LZMA_SEEK_NEEDED) {
            // seek_pos counts from the table's first byte, since the decoder was told table_bytes
            // as the file size. Bytes still unread belong to the old position, so they are
            // dropped, which also forces a fresh read.
            position = x.seek_pos;
            x.avail_in = 0;
        } else if (result != LZMA_OK) {
            return result;
        }
    }
}

// The memory the block whose header starts at offset needs to be decoded,
// UINT64_MAX when the header cannot be read.
std::uint64_t Block_memory(int fd, std::uint64_t offset, lzma_check check)
{
    std::uint8_t header[LZMA_BLOCK_HEADER_SIZE_MAX];
    // The first byte gives the header's size, so it is read alone: 2 stands for (2 + 1) * 4 = 12
    // bytes, and 255 for 1024, the size of the buffer. Zero marks an index, not a block.
    if (pread(fd, header, 1, static_cast<off_t>(offset)) != 1 || header[0] == 0) {
        return UINT64_MAX;
    }
    // One place more than the filters allowed, for the LZMA_VLI_UNKNOWN entry that ends the list
    // and stops the loop below.
    lzma_filter filters[LZMA_FILTERS_MAX + 1];
    lzma_block block{};
    block.version = 1;
    // The block header does not store the check's type; it comes from the stream's flags.
    block.check = check;
    block.filters = filters;
    block.header_size = lzma_block_header_size_decode(header[0]);
    if (pread(fd, header, block.header_size, static_cast<off_t>(offset)) != static_cast<ssize_t>(block.header_size) ||
        lzma_block_header_decode(&block, nullptr, header) != LZMA_OK) {
        return UINT64_MAX;
    }
    const std::uint64_t memory = lzma_raw_decoder_memusage(filters);
    // Decoding the header allocated the filters' options with malloc, as no allocator was given,
    // and they are the caller's to free.
    for (lzma_filter* filter = filters; filter->id != LZMA_VLI_UNKNOWN; ++filter) {
        std::free(filter->options);
    }
    return memory;
}

// Whether the index has more than one block and each block's decoder fits
// in xz_memory_limit, as the one-thread decoder requires.
bool Blocks_for_threads(int fd, std::uint64_t first_offset, const lzma_index* index)
{
    if (lzma_index_block_count(index) < 2) {
        return false;
    }
    lzma_index_iter block;
    lzma_index_iter_init(&block, index);
    while (lzma_index_iter_next(&block, LZMA_INDEX_ITER_BLOCK) == 0) {
        // Offsets in the index count from the table's start, hence first_offset. An unreadable
        // header gives UINT64_MAX, which exceeds the limit and so rules threads out as well.
        if (Block_memory(fd, first_offset + block.block.compressed_file_offset, block.stream.flags->check) >
            xz_memory_limit) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool Xz_table_has_blocks(int fd, std::uint64_t first_offset)
{
    struct stat info;
    // The indexes need a known size and reads at any position, so a pipe gets false. The last test
    // also keeps table_bytes from wrapping or being zero.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) <= first_offset) {
        return false;
    }
    lzma_stream x = LZMA_STREAM_INIT;
    lzma_index* index = nullptr;
    const std::uint64_t table_bytes = static_cast<std::uint64_t>(info.st_size) - first_offset;
    bool several = false;
    if (lzma_file_info_decoder(&x, &index, xz_index_memory_limit, table_bytes) == LZMA_OK &&
        Read_indexes(x, fd, first_offset, table_bytes) == LZMA_STREAM_END) {
        several = Blocks_for_threads(fd, first_offset, index);
        // liblzma hands over the index only with LZMA_STREAM_END, so it is freed in this branch
        // alone.
        lzma_index_end(index, nullptr);
    }
    lzma_end(&x);
    return several;
}

std::unique_ptr<Stream_decoder> Open_xz_decoder(const Decoder_setup& setup)
{
    auto decoder = std::make_unique<Xz_decoder>();
    lzma_ret result = LZMA_OK;
    if (setup.threads >= 2 && setup.first_offset >= 0 &&
        Xz_table_has_blocks(setup.fd, static_cast<std::uint64_t>(setup.first_offset))) {
        lzma_mt options{};
        options.flags = LZMA_CONCATENATED;
        options.threads = static_cast<std::uint32_t>(setup.threads);
        // Each block was found to fit xz_memory_limit, so memlimit_stop (which
        // also caps memlimit_threading) never stops the table.
        options.memlimit_threading = xz_threads_memory_limit;
        options.memlimit_stop = xz_threads_memory_limit;
        result = lzma_stream_decoder_mt(&decoder->x, &options);
    } else {
        result = lzma_stream_decoder(&decoder->x, xz_memory_limit, LZMA_CONCATENATED);
    }
    // Only lack of memory throws; other setup failures give nullptr.
    if (result == LZMA_MEM_ERROR) {
        throw std::bad_alloc();
    }
    if (result != LZMA_OK) {
        return nullptr;
    }
    return decoder;
}

std::unique_ptr<Stream_encoder> Open_xz_encoder(Gzip_deflater /*deflater*/)
{
    auto encoder = std::make_unique<Xz_encoder>();
    if (lzma_easy_encoder(&encoder->x, xz_preset, LZMA_CHECK_CRC64) != LZMA_OK) {
        return nullptr;
    }
    return encoder;
}
