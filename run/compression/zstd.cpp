/*
 * Decodes and encodes zstd through libzstd where it is built in; otherwise the openers return
 * nullptr. Open_zstd_decoder tries a decoder over separate jobs first, when there are two threads
 * or more and a known first offset, and falls back to a single context reading the table in order.
 * The encoder keeps one context across calls, so successive flushes continue the same frame until
 * finish ends it.
 */
#include "run/compression/format_table.h"
#include "run/compression/formats.h"

#ifdef DENDSUM_HAVE_ZSTD

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zstd.h>

#include "run/compression/zstd_decoder.h"
#include "run/compression/zstd_frames.h"

namespace {

struct Zstd_encoder final : Stream_encoder {
    // May stay null when opening fails; ZSTD_freeCCtx accepts that.
    ZSTD_CCtx* context = nullptr;

    ~Zstd_encoder() override { ZSTD_freeCCtx(context); }

    bool Encode(std::string_view text, bool finish, std::string& out) override
    {
        // Declared outside the loop because its position records how much of text has been taken;
        // renewed each round, it would compress the same text again.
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
            // Zero means the flush or the frame's end is fully written out; a larger value means
            // libzstd still holds bytes, so another step of room is added.
            if (left == 0) {
                return true;
            }
        }
    }
};

}  // namespace

std::unique_ptr<Zstd_decoder> New_zstd_decoder()
{
    auto decoder = std::make_unique<Zstd_decoder>();
    decoder->context = ZSTD_createDCtx();
    if (decoder->context == nullptr) {
        throw std::bad_alloc();
    }
    // Frames needing a window above 2 to this power are refused, which bounds the decoder's
    // memory; 27, for example, would allow 128 MiB.
    if (ZSTD_isError(ZSTD_DCtx_setParameter(decoder->context, ZSTD_d_windowLogMax, zstd_window_log_max)) != 0) {
        return nullptr;
    }
    return decoder;
}

bool Zstd_table_has_frames(int fd, std::uint64_t first_offset)
{
    return !Frames_jobs(fd, first_offset).empty();
}

std::unique_ptr<Stream_decoder> Open_zstd_decoder(const Decoder_setup& setup)
{
    if (setup.threads >= 2 && setup.first_offset >= 0) {
        std::vector<Frames_job> jobs = Frames_jobs(setup.fd, static_cast<std::uint64_t>(setup.first_offset));
        if (!jobs.empty()) {
            std::unique_ptr<Stream_decoder> frames = New_frames_decoder(setup, std::move(jobs));
            // jobs has been moved from by now, but the single-context decoder below does not need
            // it.
            if (frames != nullptr) {
                return frames;
            }
        }
    }
    return New_zstd_decoder();
}

std::unique_ptr<Stream_encoder> Open_zstd_encoder(Gzip_deflater /*deflater*/)
{
    auto encoder = std::make_unique<Zstd_encoder>();
    encoder->context = ZSTD_createCCtx();
    // The context is tested first, since the parameters are set on it. They hold for the later
    // Encode calls, and the checksum flag adds a checksum of the content to the frame.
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
bool Zstd_table_has_frames(int /*fd*/, std::uint64_t /*first_offset*/)
{
    return false;
}

std::unique_ptr<Stream_decoder> Open_zstd_decoder(const Decoder_setup& /*setup*/)
{
    return nullptr;
}

std::unique_ptr<Stream_encoder> Open_zstd_encoder(Gzip_deflater /*deflater*/)
{
    return nullptr;
}

#endif
