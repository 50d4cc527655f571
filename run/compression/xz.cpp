#include <cstdint>
#include <new>

#include <lzma.h>

#include "run/compression/format_table.h"
#include "run/compression/formats.h"

namespace {

struct Xz_decoder final : Stream_decoder {
    lzma_stream x = LZMA_STREAM_INIT;

    ~Xz_decoder() override { lzma_end(&x); }

    Read_problem Decode(std::string_view in, bool input_ended, char* out, std::size_t room, std::size_t& consumed,
                        std::size_t& made) override
    {
        if (complete) {
            return in.empty() ? Read_problem::none : Read_problem::damaged;
        }
        x.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
        x.avail_in = in.size();
        x.next_out = reinterpret_cast<std::uint8_t*>(out);
        x.avail_out = room;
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

}  // namespace

std::unique_ptr<Stream_decoder> Open_xz_decoder(const Decoder_setup& /*setup*/)
{
    auto decoder = std::make_unique<Xz_decoder>();
    const lzma_ret result = lzma_stream_decoder(&decoder->x, xz_memory_limit, LZMA_CONCATENATED);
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
