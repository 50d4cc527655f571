/*
 * Compresses text piece by piece into a string that the caller owns, in gzip, xz, zstd or
 * unchanged. Start_encoding sets up the library's stream, Encode_flushed may then be called
 * repeatedly, and Finish_encoding ends the stream once after the last text. The latter two both
 * run Encode on the state that Encoding holds, so the calls for one stream must keep that order.
 */
#include <lzma.h>
#include <zlib.h>
#ifdef DENDSUM_HAVE_ZSTD
#include <zstd.h>
#endif

#include "run/compression.h"

namespace {

// Room offered to the library in one round, 65536 bytes; larger output takes more rounds.
constexpr std::size_t output_step = 1u << 16;

}  // namespace

// The compressor of one stream, whatever its format.
struct Encoder_state {
    // Stays none until Open_encoder has succeeded, so the destructor calls deflateEnd only on a
    // stream that was initialised.
    Compression compression = Compression::none;
    z_stream gzip = {};
    // This initial value lets lzma_end run in the destructor even when xz was never opened.
    lzma_stream xz = LZMA_STREAM_INIT;
#ifdef DENDSUM_HAVE_ZSTD
    ZSTD_CCtx* zstd = nullptr;
#endif

    Encoder_state() = default;
    // The library handles have one owner; a copy would release them a second time.
    Encoder_state(const Encoder_state&) = delete;
    Encoder_state& operator=(const Encoder_state&) = delete;
    ~Encoder_state()
    {
        if (compression == Compression::gzip) {
            deflateEnd(&gzip);
        }
        lzma_end(&xz);
#ifdef DENDSUM_HAVE_ZSTD
        ZSTD_freeCCtx(zstd);
#endif
    }
};

namespace {

bool Open_encoder(Encoder_state& state, Compression compression)
{
    switch (compression) {
    case Compression::gzip:
        // 16 + the largest window: a gzip wrapper with its CRC-32.
        if (deflateInit2(&state.gzip, gzip_level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            return false;
        }
        break;
    case Compression::xz:
        if (lzma_easy_encoder(&state.xz, xz_preset, LZMA_CHECK_CRC64) != LZMA_OK) {
            return false;
        }
        break;
    case Compression::zstd:
#ifdef DENDSUM_HAVE_ZSTD
        state.zstd = ZSTD_createCCtx();
        if (state.zstd == nullptr ||
            ZSTD_isError(ZSTD_CCtx_setParameter(state.zstd, ZSTD_c_compressionLevel, zstd_level)) != 0 ||
            ZSTD_isError(ZSTD_CCtx_setParameter(state.zstd, ZSTD_c_checksumFlag, 1)) != 0) {
            // A context created before the failure stays in state, whose destructor frees it.
            return false;
        }
        break;
#else
        return false;
#endif
    case Compression::none:
        break;
    }
    state.compression = compression;
    return true;
}

// Feeds all of text to the compressor and either flushes it or ends the
// stream, appending what comes out to out.
bool Encode(Encoder_state& state, std::string_view text, bool finish, std::string& out)
{
    switch (state.compression) {
    case Compression::gzip: {
        z_stream& z = state.gzip;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(text.size());
        // With 150000 bytes to come out, two rounds fill 65536 each and the third makes 18928,
        // leaving room over, which ends a flush. Z_BUF_ERROR is let through because it only says
        // that no progress was possible, as when a flush follows another with no new text.
        for (;;) {
            const std::size_t before = out.size();
            out.resize(before + output_step);
            z.next_out = reinterpret_cast<Bytef*>(&out[before]);
            z.avail_out = static_cast<uInt>(output_step);
            const int result = deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH);
            out.resize(before + output_step - z.avail_out);
            if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END) {
                return false;
            }
            // A flush is done when output room is left over, the end when deflate says so.
            if (finish ? result == Z_STREAM_END : z.avail_out != 0) {
                return true;
            }
        }
    }
    case Compression::xz: {
        lzma_stream& x = state.xz;
        x.next_in = reinterpret_cast<const std::uint8_t*>(text.data());
        x.avail_in = text.size();
        for (;;) {
            const std::size_t before = out.size();
            out.resize(before + output_step);
            x.next_out = reinterpret_cast<std::uint8_t*>(&out[before]);
            x.avail_out = output_step;
            // liblzma answers LZMA_STREAM_END for a completed flush as well as for the end of the
            // stream, so one test serves both. LZMA_OK means that more is to come and needs fresh
            // room.
            const lzma_ret result = lzma_code(&x, finish ? LZMA_FINISH : LZMA_SYNC_FLUSH);
            out.resize(before + output_step - x.avail_out);
            if (result == LZMA_STREAM_END) {
                return true;
            }
            if (result != LZMA_OK) {
                return false;
            }
        }
    }
    case Compression::zstd: {
#ifdef DENDSUM_HAVE_ZSTD
        ZSTD_inBuffer input = {text.data(), text.size(), 0};
        for (;;) {
            const std::size_t before = out.size();
            out.resize(before + output_step);
            ZSTD_outBuffer output = {&out[before], output_step, 0};
            const std::size_t left =
                ZSTD_compressStream2(state.zstd, &output, &input, finish ? ZSTD_e_end : ZSTD_e_flush);
            out.resize(before + output.pos);
            if (ZSTD_isError(left) != 0) {
                return false;
            }
            if (left == 0) {
                return true;
            }
        }
#else
        return false;
#endif
    }
    case Compression::none:
        // Plain text has nothing held back, so finish makes no difference.
        out.append(text.data(), text.size());
        return true;
    }
    return false;
}

}  // namespace

bool Start_encoding(Encoding& encoding, Compression compression)
{
    encoding.compression = compression;
    encoding.state = std::make_shared<Encoder_state>();
    // On false the state's compression is still none, and Encode would append text uncompressed;
    // the caller must go on only after true.
    return Open_encoder(*encoding.state, compression);
}

bool Encode_flushed(Encoding& encoding, std::string_view text, std::string& out)
{
    return Encode(*encoding.state, text, false, out);
}

bool Finish_encoding(Encoding& encoding, std::string& out)
{
    // No text is added here, only what the library still holds and the stream's ending. Finishing
    // straight after the start gives a valid stream of empty content.
    return Encode(*encoding.state, std::string_view(), true, out);
}
