/*
 * Reads and writes gzip through zlib's streaming calls, and chooses between these and the ISA-L
 * versions. An opener sets opened only after zlib has initialised the z_stream, so that the
 * destructors release only state that exists. The z_stream lives from call to call, so a member
 * may span many blocks of input and output.
 */
#include <new>

#include <zlib.h>

#include "run/compression/format_table.h"
#include "run/compression/formats.h"

namespace {

struct Gzip_decoder final : Stream_decoder {
    z_stream z = {};
    bool opened = false;
    bool padding = false;  // zero bytes have come after the last member

    ~Gzip_decoder() override
    {
        if (opened) {
            inflateEnd(&z);
        }
    }

    Read_problem Decode(std::string_view in, bool /*input_ended*/, char* out, std::size_t room, std::size_t& consumed,
                        std::size_t& made) override
    {
        // complete still holds from an earlier call only between members. A zero byte there cannot
        // start a member, which begins with 0x1f, so it starts the padding; after that a nonzero
        // byte is damage, even if it would begin a valid member.
        if (complete && !in.empty() && (padding || in[0] == '\0')) {
            padding = true;
            made = 0;
            return Skip_zero_padding(in, consumed) ? Read_problem::none : Read_problem::damaged;
        }
        // New bytes belong to a further member, so the stream is whole again only at its end.
        // Empty input leaves complete as it was, for the caller to tell a whole table from a
        // truncated one.
        if (!in.empty()) {
            complete = false;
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
            complete = true;
            return inflateReset(&z) == Z_OK ? Read_problem::none : Read_problem::damaged;
        }
        if (result == Z_MEM_ERROR) {
            return Read_problem::out_of_memory;  // the window, allocated at the first call
        }
        // Z_BUF_ERROR says only that no progress was possible, as with empty input; the caller
        // sees that from consumed and made both being 0.
        return result == Z_OK || result == Z_BUF_ERROR ? Read_problem::none : Read_problem::damaged;
    }
};

struct Gzip_encoder final : Stream_encoder {
    z_stream z = {};
    bool opened = false;

    ~Gzip_encoder() override
    {
        if (opened) {
            deflateEnd(&z);
        }
    }

    bool Encode(std::string_view text, bool finish, std::string& out) override
    {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(text.size());
        for (;;) {
            const std::size_t before = out.size();
            out.resize(before + encoded_output_step);
            z.next_out = reinterpret_cast<Bytef*>(&out[before]);
            z.avail_out = static_cast<uInt>(encoded_output_step);
            const int result = deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH);
            // Cuts off the unused room: with 65536 bytes added and 65000 left over, 536 stay.
            out.resize(before + encoded_output_step - z.avail_out);
            if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END) {
                return false;
            }
            // A flush is done when output room is left over, the end when deflate says so.
            if (finish ? result == Z_STREAM_END : z.avail_out != 0) {
                return true;
            }
        }
    }
};

}  // namespace

std::unique_ptr<Stream_decoder> Open_gzip_decoder()
{
    auto decoder = std::make_unique<Gzip_decoder>();
    // 16 + the largest window: the gzip wrapper only, with its CRC-32 checked.
    const int result = inflateInit2(&decoder->z, 16 + MAX_WBITS);
    // Thrown because a null result would be reported as no_decoder instead of out_of_memory.
    if (result == Z_MEM_ERROR) {
        throw std::bad_alloc();
    }
    if (result != Z_OK) {
        return nullptr;
    }
    decoder->opened = true;
    return decoder;
}

std::unique_ptr<Stream_encoder> Open_gzip_encoder()
{
    auto encoder = std::make_unique<Gzip_encoder>();
    // 16 + the largest window: a gzip wrapper with its CRC-32.
    if (deflateInit2(&encoder->z, gzip_level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return nullptr;
    }
    encoder->opened = true;
    return encoder;
}

std::unique_ptr<Stream_decoder> Open_gzip_table_decoder(const Decoder_setup& setup)
{
    // The sign test also guards the cast, which would turn -1 into a huge offset.
    if (setup.inflater == Gzip_inflater::isal && setup.first_offset >= 0) {
        return Open_isal_gzip_decoder(setup.fd, static_cast<std::uint64_t>(setup.first_offset));
    }
    return Open_gzip_decoder();
}

std::unique_ptr<Stream_encoder> Open_gzip_summary_encoder(Gzip_deflater deflater)
{
    return deflater == Gzip_deflater::isal ? Open_isal_gzip_encoder() : Open_gzip_encoder();
}

bool Skip_zero_padding(std::string_view in, std::size_t& consumed)
{
    consumed = 0;
    while (consumed < in.size() && in[consumed] == '\0') {
        ++consumed;
    }
    // Empty input passes; two zeros and then 0x1f give consumed 2 and false.
    return consumed == in.size();
}
