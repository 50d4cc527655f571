#include "run/compression/format_table.h"
#include "run/compression/formats.h"

#ifdef DENDSUM_HAVE_ZSTD

#include <algorithm>
#include <new>

#include <zstd.h>
#include <zstd_errors.h>

namespace {

// libzstd's streaming decoder moves output.pos only when a call succeeds:
// the blocks a failing call decoded and flushed before the fault are lost
// with it. So each call is given at most the input the decoder asks for
// next, which ends with the block it is in, and a block's bytes left over
// for want of room are flushed by a call of their own: a call that fails
// then holds nothing but the damaged block.
struct Zstd_decoder final : Stream_decoder {
    ZSTD_DCtx* context = nullptr;
    std::size_t next_input = 1;   // the input the decoder asks for next; a frame starts with one byte
    bool output_waiting = false;  // the last call filled its room: the decoder may hold more of its block

    ~Zstd_decoder() override { ZSTD_freeDCtx(context); }

    Read_problem Decode(std::string_view in, bool /*input_ended*/, char* out, std::size_t room, std::size_t& consumed,
                        std::size_t& made) override
    {
        consumed = 0;
        made = 0;
        if (output_waiting) {
            const Read_problem problem = Call(std::string_view(), out, room, consumed, made);
            if (problem != Read_problem::none || made > 0) {
                return problem;
            }
        }
        return Call(in.substr(0, std::min(in.size(), next_input)), out, room, consumed, made);
    }

    Read_problem Call(std::string_view in, char* out, std::size_t room, std::size_t& consumed, std::size_t& made)
    {
        ZSTD_inBuffer input = {in.data(), in.size(), 0};
        ZSTD_outBuffer output = {out, room, 0};
        const std::size_t result = ZSTD_decompressStream(context, &output, &input);
        consumed = input.pos;
        made = output.pos;
        if (ZSTD_isError(result) != 0) {
            switch (ZSTD_getErrorCode(result)) {
            case ZSTD_error_frameParameter_windowTooLarge:
                return Read_problem::zstd_window_too_large;
            case ZSTD_error_memory_allocation:
                return Read_problem::out_of_memory;
            default:
                return Read_problem::damaged;
            }
        }
        output_waiting = made == room;
        // 0: a frame has ended and all of it is out; looked at only after a
        // call that did something, since an idle call between frames asks
        // for the next frame's header.
        if (consumed > 0 || made > 0) {
            complete = result == 0;
        }
        next_input = result == 0 ? 1 : result;
        return Read_problem::none;
    }
};

struct Zstd_encoder final : Stream_encoder {
    ZSTD_CCtx* context = nullptr;

    ~Zstd_encoder() override { ZSTD_freeCCtx(context); }

    bool Encode(std::string_view text, bool finish, std::string& out) override
    {
        ZSTD_inBuffer input = {text.data(), text.size(), 0};
        for (;;) {
            const std::size_t before = out.size();
            out.resize(before + encoded_output_step);
            ZSTD_outBuffer output = {&out[before], encoded_output_step, 0};
            const std::size_t left = ZSTD_compressStream2(context, &output, &input, finish ? ZSTD_e_end : ZSTD_e_flush);
            out.resize(before + output.pos);
            if (ZSTD_isError(left) != 0) {
                return false;
            }
            if (left == 0) {
                return true;
            }
        }
    }
};

}  // namespace

std::unique_ptr<Stream_decoder> Open_zstd_decoder(const Decoder_setup& /*setup*/)
{
    auto decoder = std::make_unique<Zstd_decoder>();
    decoder->context = ZSTD_createDCtx();
    if (decoder->context == nullptr) {
        throw std::bad_alloc();
    }
    if (ZSTD_isError(ZSTD_DCtx_setParameter(decoder->context, ZSTD_d_windowLogMax, zstd_window_log_max)) != 0) {
        return nullptr;
    }
    return decoder;
}

std::unique_ptr<Stream_encoder> Open_zstd_encoder(Gzip_deflater /*deflater*/)
{
    auto encoder = std::make_unique<Zstd_encoder>();
    encoder->context = ZSTD_createCCtx();
    if (encoder->context == nullptr ||
        ZSTD_isError(ZSTD_CCtx_setParameter(encoder->context, ZSTD_c_compressionLevel, zstd_level)) != 0 ||
        ZSTD_isError(ZSTD_CCtx_setParameter(encoder->context, ZSTD_c_checksumFlag, 1)) != 0) {
        return nullptr;
    }
    return encoder;
}

#else

// Without libzstd a zstd table is reported as unreadable and a zstd summary
// as unwritable, before either is started.
std::unique_ptr<Stream_decoder> Open_zstd_decoder(const Decoder_setup& /*setup*/)
{
    return nullptr;
}

std::unique_ptr<Stream_encoder> Open_zstd_encoder(Gzip_deflater /*deflater*/)
{
    return nullptr;
}

#endif
