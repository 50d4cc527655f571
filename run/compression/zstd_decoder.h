// The one-thread zstd decoder, which a table of one frame is decoded by and
// each worker of a table of several frames (run/compression/zstd_frames.h)
// decodes its frames with. Only where the build has libzstd.
#ifndef DENDSUM_RUN_COMPRESSION_ZSTD_DECODER_H
#define DENDSUM_RUN_COMPRESSION_ZSTD_DECODER_H

#include <cstddef>
#include <memory>
#include <string_view>

#include <zstd.h>
#include <zstd_errors.h>

#include "run/compression/format_table.h"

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

    // Ready for a table's next frame, as after one that ended.
    void Restart()
    {
        ZSTD_DCtx_reset(context, ZSTD_reset_session_only);
        next_input = 1;
        output_waiting = false;
        complete = false;
    }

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

// The one-thread decoder, none when its window limit cannot be set.
std::unique_ptr<Zstd_decoder> New_zstd_decoder();

#endif
