// gzip tables through ISA-L's igzip inflater, several times as fast as
// zlib's. ISA-L inflates the raw deflate data; the gzip header and trailer
// are read here with zlib's rules, so that every table gets zlib's verdict:
// the same header flags accepted, the same checks of the CRC-32 and the
// length, the same end after the last member.
//
// Where deflate data is damaged or cut short the two inflaters part: ISA-L
// may write a few bytes of its own before it reports a fault, keeps back the
// last codes of a cut stream, and accepts an incomplete Huffman code (a
// literal/length or distance code that leaves codes unused), which zlib
// refuses when it reads the block's header, so that ISA-L hands on bytes of
// a block zlib never starts. So at the first fault in a member's deflate data
// or trailer, and where the file ends inside them, zlib takes over: it
// inflates the table again from that member's start, read from the file, and
// what it gives after the bytes already handed on, and its verdict, are the
// table's. Where zlib stops before the end of the bytes ISA-L handed on,
// those are taken back (Stream_decoder::taken_back) as far as the decoder
// thread still holds them, in the block it is filling. Two differences are
// left: a stream with an incomplete code that ISA-L reads without a fault to
// a right CRC-32 is whole here and damaged for zlib, and bytes of such a
// block that went out in an earlier decoded block (half a MiB before the
// fault shows) stay out; no common compressor writes an incomplete code.
#include "run/compression/formats.h"
#include "run/file_io/file_io.h"

#ifdef DENDSUM_HAVE_ISAL

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <isa-l/igzip_lib.h>
#include <zlib.h>

namespace {

constexpr unsigned char flag_hcrc = 0x02;
constexpr unsigned char flag_extra = 0x04;
constexpr unsigned char flag_name = 0x08;
constexpr unsigned char flag_comment = 0x10;
constexpr unsigned char flags_reserved = 0xe0;
constexpr std::size_t fixed_header_bytes = 10;
constexpr std::size_t trailer_bytes = 8;

// Where a member's reading is.
enum class Part { fixed_header, extra_length, extra, name, comment, header_crc, deflate, trailer, padding };

// The bytes to read next: those ISA-L had read ahead of the end of a
// member's deflate data (carry), then the caller's.
struct Byte_source {
    const unsigned char* carry = nullptr;
    std::size_t carry_left = 0;
    const unsigned char* in = nullptr;
    std::size_t in_left = 0;

    bool Empty() const { return carry_left == 0 && in_left == 0; }

    unsigned char Next() const { return carry_left > 0 ? *carry : *in; }

    unsigned char Take()
    {
        if (carry_left > 0) {
            --carry_left;
            return *carry++;
        }
        --in_left;
        return *in++;
    }
};

std::uint32_t Little_endian_32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// zlib's inflater over the file from a member's start, once it has taken over.
struct Zlib_takeover {
    std::unique_ptr<Stream_decoder> zlib;
    std::vector<char> input;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool ended = false;
    std::uint64_t offset = 0;  // of the next file byte to read
    std::uint64_t skip = 0;    // decoded bytes still to drop: those ISA-L handed on
};

struct Isal_gzip_decoder final : Stream_decoder {
    int fd = -1;
    std::uint64_t first_offset = 0;  // where the first byte given is in the file
    std::uint64_t used = 0;          // bytes taken from the caller so far
    std::uint64_t member_start = 0;  // where the member being read starts, counted from the first byte given
    std::uint64_t member_out = 0;    // its decoded bytes handed on before this call
    std::unique_ptr<Zlib_takeover> takeover;
    inflate_state state = {};
    Part part = Part::fixed_header;
    unsigned char flags = 0;
    unsigned char field[fixed_header_bytes] = {};  // the fixed header, a length or the trailer, as it comes
    std::size_t field_size = 0;
    std::uint32_t extra_left = 0;
    std::uint32_t header_crc = 0;  // of the header's bytes so far, kept when it has its own CRC
    unsigned char carry[sizeof(std::uint64_t) + ISAL_DEF_MAX_HDR_SIZE] = {};
    std::size_t carry_begin = 0;
    std::size_t carry_end = 0;

    Read_problem Decode(std::string_view in, bool input_ended, char* out, std::size_t room, std::size_t& consumed,
                        std::size_t& made) override;

    // Takes the zero bytes after the last member; false at any other byte.
    bool Skip_padding(Byte_source& source);
    // Reads header bytes from source; false when they break zlib's rules.
    bool Read_header(Byte_source& source);
    // Inflates from the caller's bytes; false on damaged deflate data.
    bool Inflate(Byte_source& source, char* out, std::size_t room, std::size_t& made);
    // Reads the trailer; false when its CRC-32 or length is not the data's.
    bool Read_trailer(Byte_source& source);
    void Start_member();
    void Keep_read_ahead();
    // Hands the table to zlib from the member's start; false when it cannot be set up.
    bool Take_over();
    Read_problem Hand_to_zlib(char* out, std::size_t room, std::size_t& made);
    Read_problem Decode_by_zlib(char* out, std::size_t room, std::size_t& made);
    void Header_byte(unsigned char byte);
};

void Isal_gzip_decoder::Start_member()
{
    part = Part::fixed_header;
    member_out = 0;
    field_size = 0;
    header_crc = crc32(0L, Z_NULL, 0);
}

void Isal_gzip_decoder::Header_byte(unsigned char byte)
{
    if ((flags & flag_hcrc) != 0 || part == Part::fixed_header) {
        header_crc = crc32(header_crc, &byte, 1);
    }
}

bool Isal_gzip_decoder::Skip_padding(Byte_source& source)
{
    while (source.carry_left > 0) {
        if (source.Take() != 0) {
            return false;
        }
    }
    std::size_t zeros = 0;
    const bool all_zeros =
        Skip_zero_padding(std::string_view(reinterpret_cast<const char*>(source.in), source.in_left), zeros);
    source.in += zeros;
    source.in_left -= zeros;
    return all_zeros;
}

// The optional fields in their order, after the one just read.
Part Next_header_part(Part done, unsigned char flags)
{
    if (done < Part::extra_length && (flags & flag_extra) != 0) {
        return Part::extra_length;
    }
    if (done < Part::name && (flags & flag_name) != 0) {
        return Part::name;
    }
    if (done < Part::comment && (flags & flag_comment) != 0) {
        return Part::comment;
    }
    if (done < Part::header_crc && (flags & flag_hcrc) != 0) {
        return Part::header_crc;
    }
    return Part::deflate;
}

bool Isal_gzip_decoder::Read_header(Byte_source& source)
{
    while (part != Part::deflate && !source.Empty()) {
        const unsigned char byte = source.Take();
        switch (part) {
        case Part::fixed_header:
            Header_byte(byte);
            field[field_size++] = byte;
            if (field_size < fixed_header_bytes) {
                break;
            }
            // The signature, deflate as the method, no reserved flag.
            if (field[0] != 0x1f || field[1] != 0x8b || field[2] != Z_DEFLATED || (field[3] & flags_reserved) != 0) {
                return false;
            }
            flags = field[3];
            // The bytes before the flags counted only when the header has its own CRC.
            if ((flags & flag_hcrc) == 0) {
                header_crc = crc32(0L, Z_NULL, 0);
            }
            field_size = 0;
            part = Next_header_part(Part::fixed_header, flags);
            break;
        case Part::extra_length:
            Header_byte(byte);
            field[field_size++] = byte;
            if (field_size == 2) {
                extra_left = static_cast<std::uint32_t>(field[0]) | static_cast<std::uint32_t>(field[1]) << 8;
                field_size = 0;
                part = extra_left > 0 ? Part::extra : Next_header_part(Part::extra, flags);
            }
            break;
        case Part::extra:
            Header_byte(byte);
            if (--extra_left == 0) {
                part = Next_header_part(Part::extra, flags);
            }
            break;
        case Part::name:
        case Part::comment:
            Header_byte(byte);
            if (byte == 0) {
                part = Next_header_part(part, flags);
            }
            break;
        case Part::header_crc:
            field[field_size++] = byte;
            if (field_size == 2) {
                const unsigned stored = static_cast<unsigned>(field[0]) | static_cast<unsigned>(field[1]) << 8;
                if (stored != (header_crc & 0xffffu)) {
                    return false;
                }
                part = Part::deflate;
            }
            break;
        case Part::deflate:
        case Part::trailer:
        case Part::padding:
            break;
        }
        if (part == Part::deflate) {
            isal_inflate_reset(&state);
            state.crc_flag = ISAL_GZIP_NO_HDR;
        }
    }
    return true;
}

// ISA-L reads the input up to eight bytes ahead into its bit buffer; at the
// end of the deflate data the whole bytes left there, and any it copied
// aside, belong to the trailer and what follows it.
void Isal_gzip_decoder::Keep_read_ahead()
{
    const int partial_bits = state.read_in_length % 8;
    const std::uint64_t bits = state.read_in >> partial_bits;
    carry_begin = 0;
    carry_end = 0;
    for (int i = 0; i < state.read_in_length / 8; ++i) {
        carry[carry_end++] = static_cast<unsigned char>(bits >> (8 * i));
    }
    if (state.tmp_in_size > 0) {
        std::memcpy(carry + carry_end, state.tmp_in_buffer, static_cast<std::size_t>(state.tmp_in_size));
        carry_end += static_cast<std::size_t>(state.tmp_in_size);
    }
    state.read_in = 0;
    state.read_in_length = 0;
    state.tmp_in_size = 0;
}

bool Isal_gzip_decoder::Inflate(Byte_source& source, char* out, std::size_t room, std::size_t& made)
{
    state.next_in = const_cast<std::uint8_t*>(source.in);
    state.avail_in = static_cast<std::uint32_t>(source.in_left);
    state.next_out = reinterpret_cast<std::uint8_t*>(out + made);
    state.avail_out = static_cast<std::uint32_t>(room - made);
    const int result = isal_inflate(&state);
    made = room - state.avail_out;
    source.in = state.next_in;
    source.in_left = state.avail_in;
    if (result < 0) {
        return false;
    }
    if (state.block_state == ISAL_BLOCK_FINISH) {
        Keep_read_ahead();
        source.carry = carry;
        source.carry_left = carry_end;
        field_size = 0;
        part = Part::trailer;
    }
    return true;
}

bool Isal_gzip_decoder::Read_trailer(Byte_source& source)
{
    while (field_size < trailer_bytes && !source.Empty()) {
        field[field_size++] = source.Take();
    }
    if (field_size < trailer_bytes) {
        return true;
    }
    // The length is kept modulo 2^32, as the trailer keeps it.
    return Little_endian_32(field) == state.crc && Little_endian_32(field + 4) == state.total_out;
}

// What ISA-L made in this call is dropped: zlib makes it again.
Read_problem Isal_gzip_decoder::Hand_to_zlib(char* out, std::size_t room, std::size_t& made)
{
    made = 0;
    if (fd < 0 || !Take_over()) {
        return Read_problem::damaged;
    }
    return Decode_by_zlib(out, room, made);
}

bool Isal_gzip_decoder::Take_over()
{
    takeover = std::make_unique<Zlib_takeover>();
    takeover->zlib = Open_gzip_decoder();
    takeover->input.resize(1u << 18);
    takeover->offset = first_offset + member_start;
    takeover->skip = member_out;
    return takeover->zlib != nullptr;
}

// The decoder thread's loop (decoder.cpp) over the file, from the member's
// start, with the bytes ISA-L handed on dropped.
Read_problem Isal_gzip_decoder::Decode_by_zlib(char* out, std::size_t room, std::size_t& made)
{
    Zlib_takeover& z = *takeover;
    made = 0;
    while (made < room) {
        if (z.begin == z.end && !z.ended) {
            const ssize_t got = Read_some_at(fd, z.input.data(), z.input.size(), z.offset);
            if (got < 0) {
                return Read_problem::read_error;
            }
            z.begin = 0;
            z.end = static_cast<std::size_t>(got);
            z.ended = got == 0;
            z.offset += static_cast<std::uint64_t>(got);
        }
        std::size_t used_now = 0;
        std::size_t made_now = 0;
        const Read_problem problem = z.zlib->Decode(std::string_view(z.input.data() + z.begin, z.end - z.begin),
                                                    z.ended, out + made, room - made, used_now, made_now);
        z.begin += used_now;
        const std::size_t dropped = static_cast<std::size_t>(std::min<std::uint64_t>(z.skip, made_now));
        if (dropped > 0) {
            std::memmove(out + made, out + made + dropped, made_now - dropped);
            z.skip -= dropped;
        }
        made += made_now - dropped;
        if (problem == Read_problem::damaged || (used_now == 0 && made_now == 0 && z.skip > 0)) {
            // zlib stops before the end of what ISA-L handed on: at a block whose Huffman code is
            // incomplete, which ISA-L reads and zlib refuses. Those bytes of ISA-L's are not the table's.
            taken_back = static_cast<std::size_t>(z.skip);
            z.skip = 0;
            return Read_problem::damaged;
        }
        if (problem != Read_problem::none) {
            return problem;
        }
        if (used_now == 0 && made_now == 0) {
            complete = z.zlib->complete;
            // zlib is stuck on bytes it cannot use.
            if (z.begin < z.end) {
                return Read_problem::damaged;
            }
            break;
        }
    }
    return Read_problem::none;
}

Read_problem Isal_gzip_decoder::Decode(std::string_view in, bool input_ended, char* out, std::size_t room,
                                       std::size_t& consumed, std::size_t& made)
{
    if (takeover != nullptr) {
        // zlib reads the file itself; the rest of the caller's bytes are passed over.
        consumed = in.size();
        return Decode_by_zlib(out, room, made);
    }
    Byte_source source;
    source.carry = carry + carry_begin;
    source.carry_left = carry_end - carry_begin;
    source.in = reinterpret_cast<const unsigned char*>(in.data());
    source.in_left = in.size();
    if (!source.Empty()) {
        complete = false;
    }
    made = 0;
    Read_problem problem = Read_problem::none;
    for (bool going = true; going;) {
        const std::size_t in_before = source.in_left;
        const std::size_t made_before = made;
        if (part == Part::deflate) {
            const bool inflated = Inflate(source, out, room, made);
            const bool cut = inflated && input_ended && source.Empty() && made == made_before && part == Part::deflate;
            if (!inflated || cut) {
                consumed = in.size();
                return Hand_to_zlib(out, room, made);
            }
        } else if (part == Part::trailer) {
            const bool read = Read_trailer(source);
            // zlib may have stopped before the trailer, at a Huffman code that ISA-L accepts and it does not.
            if (!read || (input_ended && source.Empty() && field_size < trailer_bytes)) {
                consumed = in.size();
                return Hand_to_zlib(out, room, made);
            }
            if (field_size == trailer_bytes) {
                // Another member may follow, as concatenated gzip files have.
                Start_member();
                member_start = used + (in.size() - source.in_left) - source.carry_left;
                complete = source.Empty();
                // A call that used only the read-ahead bytes goes on into what follows.
                going = source.in_left == in.size() && made == 0;
            }
        } else if (part == Part::fixed_header && field_size == 0 && member_start > 0 && !source.Empty() &&
                   source.Next() == 0) {
            part = Part::padding;
        } else if (part == Part::padding) {
            if (!Skip_padding(source)) {
                problem = Read_problem::damaged;
                break;
            }
            complete = true;
        } else if (!Read_header(source)) {
            problem = Read_problem::damaged;
            break;
        }
        // Stop when the input is used up, the block is full, or nothing moved.
        if (source.Empty() && part != Part::deflate) {
            going = false;
        }
        if (made == room || (source.in_left == in_before && made == made_before && part == Part::deflate)) {
            going = false;
        }
    }
    if (source.carry_left == 0) {
        carry_begin = 0;
        carry_end = 0;
    } else {
        carry_begin = static_cast<std::size_t>(source.carry - carry);
    }
    consumed = in.size() - source.in_left;
    used += consumed;
    if (part == Part::deflate || part == Part::trailer) {
        // A member's bytes start at the start of a call's output: a call returns once a member has ended.
        // They count in its trailer too, where the deflate data ended in this call.
        member_out += made;
    }
    return problem;
}

}  // namespace

std::unique_ptr<Stream_decoder> Open_isal_gzip_decoder(int fd, std::uint64_t first_offset)
{
    auto decoder = std::make_unique<Isal_gzip_decoder>();
    decoder->fd = fd;
    decoder->first_offset = first_offset;
    isal_inflate_init(&decoder->state);
    decoder->Start_member();
    return decoder;
}

#else

std::unique_ptr<Stream_decoder> Open_isal_gzip_decoder(int /*fd*/, std::uint64_t /*first_offset*/)
{
    return nullptr;
}

#endif
