// gzip summaries through ISA-L's igzip deflater, about ten times as fast as
// zlib's at its default level, for a summary a fifth larger. It writes the
// gzip header and trailer itself, and a sync flush ends each flush on a byte
// with an empty stored block, as zlib's does, so what reaches the file after
// any flush decompresses to every line given before it.
#include "run/compression/formats.h"

#ifdef DENDSUM_HAVE_ISAL

#include <cstdint>
#include <vector>

#include <isa-l/igzip_lib.h>

namespace {

struct Isal_gzip_encoder final : Stream_encoder {
    isal_zstream stream = {};
    std::vector<std::uint8_t> level_buffer;  // the level's hash tables and match buffer

    bool Encode(std::string_view text, bool finish, std::string& out) override
    {
        stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
        stream.avail_in = static_cast<std::uint32_t>(text.size());
        stream.flush = SYNC_FLUSH;
        stream.end_of_stream = finish ? 1 : 0;
        for (;;) {
            const std::size_t before = out.size();
            out.resize(before + encoded_output_step);
            stream.next_out = reinterpret_cast<std::uint8_t*>(&out[before]);
            stream.avail_out = static_cast<std::uint32_t>(encoded_output_step);
            const int result = isal_deflate(&stream);
            out.resize(before + encoded_output_step - stream.avail_out);
            if (result != COMP_OK) {
                return false;
            }
            // A flush is done when the input is used up with output room left
            // over, the end when the trailer is written.
            if (finish ? stream.internal_state.state == ZSTATE_END : stream.avail_in == 0 && stream.avail_out != 0) {
                return true;
            }
        }
    }
};

}  // namespace

std::unique_ptr<Stream_encoder> Open_isal_gzip_encoder()
{
    auto encoder = std::make_unique<Isal_gzip_encoder>();
    isal_deflate_init(&encoder->stream);
    encoder->level_buffer.resize(ISAL_DEF_LVL3_DEFAULT);
    encoder->stream.level = isal_gzip_level;
    encoder->stream.level_buf = encoder->level_buffer.data();
    encoder->stream.level_buf_size = static_cast<std::uint32_t>(encoder->level_buffer.size());
    encoder->stream.gzip_flag = IGZIP_GZIP;
    return encoder;
}

#else

std::unique_ptr<Stream_encoder> Open_isal_gzip_encoder()
{
    return nullptr;
}

#endif
