// The number reader with AVX2 (and BMI and POPCNT), for processors where
// Processor_runs(Kernel_set::avx2): words of one short form four at a time,
// in runs or one space apart as a spaced stretch; quads of short words of
// several forms; and words of up to 16 characters four (or two) at a time by
// their shapes, which a cache of the shapes met so far tells how to read,
// and after a quad of one shape in runs of that shape.
#if defined(__x86_64__)

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include <immintrin.h>

#include "numbers/decimal_constants.h"
#include "numbers/library_value.h"
#include "numbers/word_forms.h"
#include "numbers/word_kernels.h"
#include "processor/processor.h"

namespace {

namespace avx2 {

#define WORD_TARGET DENDSUM_AVX2_TARGET

#include "numbers/word_readers.inc"

// What a word of up to 16 characters is made of, byte by byte: a class per
// byte (digit, point, "e" or "E", plus, minus, anything else, or past the
// word), and, worked out once for each such shape, how to read the value of
// every word of that shape.
constexpr unsigned char digit_class = 1;
constexpr unsigned char point_class = 2;
constexpr unsigned char exponent_class = 4;
constexpr unsigned char plus_class = 8;
constexpr unsigned char minus_class = 16;
constexpr unsigned char past_word_class = 0x80;

struct Word_shape {
    alignas(32) unsigned char classes[16];  // the shape itself
    alignas(32) unsigned char gather[32];   // where the mantissa's digits and then the exponent's come from
    int power;                              // minus the digits after the point
    bool usable;                            // a decimal of the reader's form
    bool negative;
    bool negative_exponent;
    // The same three in the 64-bit places of the quads, when usable.
    std::int64_t quad_power;
    std::int64_t exponent_sign;  // -1 for a negative exponent, else 0
    std::int64_t sign_bit;       // the value's sign bit
};

// The shapes met so far, in slots chosen by a hash of the shape.
constexpr int shape_slots = 256;

struct Shape_cache {
    Word_shape shapes[shape_slots];
    unsigned learnt = 0;  // shapes learnt so far, wrapping around
};

// A shape's reading depends on nothing but its classes, so what one call
// learnt serves every later one: the cache lives as long as the thread.
Shape_cache& Shapes()
{
    static thread_local Shape_cache cache = [] {
        Shape_cache empty;
        for (Word_shape& shape : empty.shapes) {
            std::memset(shape.classes, 0xFF, sizeof shape.classes);
        }
        return empty;
    }();
    return cache;
}

// The classes of the 16 bytes from a word of length bytes on: a digit is
// 0x30 to 0x39, "+", "-" and "." are 0x2B, 0x2D and 0x2E, "E" and "e" 0x45
// and 0x65; each byte's class is the classes its low nibble allows and its
// high nibble allows.
WORD_TARGET __m128i Byte_classes(__m128i bytes, int length)
{
    const __m128i by_low = _mm_setr_epi8(1, 1, 1, 1, 1, 1 | 4, 1, 1, 1, 1, 0, 8, 0, 16, 2, 0);
    const __m128i by_high = _mm_setr_epi8(0, 0, 2 | 8 | 16, 1, 4, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i low = _mm_shuffle_epi8(by_low, _mm_and_si128(bytes, nibble));
    const __m128i high = _mm_shuffle_epi8(by_high, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
    const __m128i in_word = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(length)),
                                           _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    return _mm_blendv_epi8(_mm_set1_epi8(static_cast<char>(past_word_class)), _mm_and_si128(low, high), in_word);
}

// Works out how to read words of the shape: an optional sign, digits with
// at most one point (at least one digit), and an optional exponent of "e" or
// "E", an optional sign and one to four digits, and nothing else.
WORD_TARGET void Learn_shape(const unsigned char* classes, Word_shape& shape)
{
    std::memcpy(shape.classes, classes, sizeof shape.classes);
    std::memset(shape.gather, 0x80, sizeof shape.gather);
    shape.usable = false;
    int at = 0;
    shape.negative = classes[0] == minus_class;
    at += classes[0] == minus_class || classes[0] == plus_class ? 1 : 0;
    unsigned char mantissa[16];
    int digits = 0;
    int point = -1;
    for (; at < 16 && (classes[at] == digit_class || (classes[at] == point_class && point < 0)); ++at) {
        if (classes[at] == point_class) {
            point = digits;
        } else {
            mantissa[digits++] = static_cast<unsigned char>(at);
        }
    }
    if (digits == 0) {
        return;
    }
    unsigned char exponent[16];
    int exponent_digits = 0;
    shape.negative_exponent = false;
    if (at < 16 && classes[at] == exponent_class) {
        ++at;
        shape.negative_exponent = at < 16 && classes[at] == minus_class;
        at += at < 16 && (classes[at] == minus_class || classes[at] == plus_class) ? 1 : 0;
        for (; at < 16 && classes[at] == digit_class; ++at) {
            exponent[exponent_digits++] = static_cast<unsigned char>(at);
        }
        if (exponent_digits == 0 || exponent_digits > 4) {
            return;
        }
    }
    if (at < 16 && classes[at] != past_word_class) {
        return;
    }
    for (int d = 0; d < digits; ++d) {
        shape.gather[16 - digits + d] = mantissa[d];
    }
    for (int d = 0; d < exponent_digits; ++d) {
        shape.gather[32 - exponent_digits + d] = exponent[d];
    }
    shape.power = point < 0 ? 0 : point - digits;
    shape.quad_power = shape.power;
    shape.exponent_sign = shape.negative_exponent ? -1 : 0;
    shape.sign_bit = shape.negative ? std::numeric_limits<std::int64_t>::min() : 0;
    shape.usable = true;
}

// The shape of the word from begin, of length bytes, from the cache, learnt
// there first when it is new.
[[gnu::always_inline]] inline WORD_TARGET const Word_shape& Shape_of(__m128i bytes, int length, Shape_cache& cache)
{
    const __m128i classes = Byte_classes(bytes, length);
    const std::uint64_t low_classes = static_cast<std::uint64_t>(_mm_cvtsi128_si64(classes));
    const std::uint64_t high_classes = static_cast<std::uint64_t>(_mm_extract_epi64(classes, 1));
    const std::uint64_t hash = (low_classes * 0x9E3779B97F4A7C15ULL) ^ (high_classes * 0xC2B2AE3D27D4EB4FULL);
    Word_shape& shape = cache.shapes[hash >> 56];
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(classes, _mm_load_si128(reinterpret_cast<const __m128i*>(shape.classes)))) !=
        0xFFFF) {
        alignas(16) unsigned char class_bytes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(class_bytes), classes);
        Learn_shape(class_bytes, shape);
        ++cache.learnt;
    }
    return shape;
}

// Digits to numbers: pairs of digits, then fours, then eights; each half
// of the result holds its half's two eight-digit numbers in its first two
// 32-bit places.
WORD_TARGET __m256i Eight_digit_numbers(__m256i digits)
{
    const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
    const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    return _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), _mm256_set1_epi32(0x00012710));
}

// The mantissa of up to 16 digits from its two eight-digit halves.
WORD_TARGET std::uint64_t Mantissa_of(__m128i halves)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_cvtsi128_si32(halves))) * 100000000 +
           static_cast<std::uint32_t>(_mm_extract_epi32(halves, 1));
}

// Two decimals of at most 16 characters each, of the form Learn_shape
// describes, read side by side from the 16 bytes that start at each: the
// bytes are classified at once, each word's shape found in the cache (or
// learnt), and the mantissas' and the exponents' digits gathered
// right-aligned by one shuffle each and converted eight at a time. False,
// with nothing stored, when the line does not hold 16 bytes from a word on,
// when a word has another form, or when a value needs more than one
// rounding.
[[gnu::always_inline]] inline WORD_TARGET bool Shaped_pair(const char* first, const char* first_end, const char* second,
                                                           const char* second_end, const char* limit,
                                                           Shape_cache& cache, double* values)
{
    const std::ptrdiff_t first_length = first_end - first;
    const std::ptrdiff_t second_length = second_end - second;
    if (first_length < 1 || first_length > 16 || second_length < 1 || second_length > 16 || limit - first < 16 ||
        limit - second < 16) {
        return false;
    }
    const __m128i first_bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i second_bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second));
    // The second word's shape may take the first one's slot: what the first
    // needs is taken out before the second is looked up.
    const Word_shape& first_shape = Shape_of(first_bytes, static_cast<int>(first_length), cache);
    if (!first_shape.usable) {
        return false;
    }
    const __m128i first_mantissa_gather = _mm_load_si128(reinterpret_cast<const __m128i*>(first_shape.gather));
    const __m128i first_exponent_gather = _mm_load_si128(reinterpret_cast<const __m128i*>(first_shape.gather + 16));
    const int first_power = first_shape.power;
    const bool first_negative = first_shape.negative;
    const bool first_negative_exponent = first_shape.negative_exponent;
    const Word_shape& second_shape = Shape_of(second_bytes, static_cast<int>(second_length), cache);
    if (!second_shape.usable) {
        return false;
    }
    const __m256i digit_values = _mm256_sub_epi8(_mm256_set_m128i(second_bytes, first_bytes), _mm256_set1_epi8('0'));
    const __m256i mantissas = Eight_digit_numbers(_mm256_shuffle_epi8(
        digit_values, _mm256_set_m128i(_mm_load_si128(reinterpret_cast<const __m128i*>(second_shape.gather)),
                                       first_mantissa_gather)));
    const __m256i exponents = Eight_digit_numbers(_mm256_shuffle_epi8(
        digit_values, _mm256_set_m128i(_mm_load_si128(reinterpret_cast<const __m128i*>(second_shape.gather + 16)),
                                       first_exponent_gather)));
    const __m128i first_mantissa = _mm256_castsi256_si128(mantissas);
    const __m128i second_mantissa = _mm256_extracti128_si256(mantissas, 1);
    const int first_exponent = _mm256_extract_epi32(exponents, 1);
    const int second_exponent = _mm256_extract_epi32(exponents, 5);
    double first_value;
    double second_value;
    if (!Exact_value(Mantissa_of(first_mantissa),
                     first_power + (first_negative_exponent ? -first_exponent : first_exponent), first_negative,
                     first_value) ||
        !Exact_value(Mantissa_of(second_mantissa),
                     second_shape.power + (second_shape.negative_exponent ? -second_exponent : second_exponent),
                     second_shape.negative, second_value)) {
        return false;
    }
    values[0] = first_value;
    values[1] = second_value;
    return true;
}

WORD_TARGET __m256i Broadcast(const unsigned char* bytes)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// Bitwise, every byte of bytes ^ expected is at most the byte of largest.
WORD_TARGET bool Fits(__m256i bytes, __m256i expected, __m256i largest)
{
    const __m256i differences = _mm256_xor_si256(bytes, expected);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(differences, largest), largest)) == -1;
}

// The 64-bit places 0 and 2 of each of two registers, as four 64-bit places.
WORD_TARGET __m256i Even_places(__m256i first, __m256i second)
{
    return _mm256_blend_epi32(_mm256_permute4x64_epi64(first, 0x08), _mm256_permute4x64_epi64(second, 0x80), 0xF0);
}

// Each pair of eight-digit halves of Eight_digit_numbers as one number, in
// 64-bit places 0 and 2.
WORD_TARGET __m256i Whole_numbers(__m256i halves)
{
    return _mm256_add_epi64(_mm256_mul_epu32(halves, _mm256_set1_epi64x(100000000)), _mm256_srli_epi64(halves, 32));
}

// How to read four words of the forms Learn_shape describes, two to a
// register, in 64-bit places for the powers and signs.
struct Quad_reading {
    __m256i low_mantissa_gather;  // the first two words'
    __m256i high_mantissa_gather;
    __m256i low_exponent_gather;
    __m256i high_exponent_gather;
    __m256i powers;          // minus the digits after each point
    __m256i exponent_signs;  // -1 for a negative exponent, else 0
    __m256i sign_bits;
};

// The values of four words from their 16 bytes each, two words to a
// register: the mantissas' and the exponents' digits gathered right-aligned
// by one shuffle per two words and converted eight at a time, and each
// magnitude its mantissa times ten to its power's positive part, divided by
// ten to its negative part, one of the two by 1 and so exact: the one
// rounding of Exact_value. False, with nothing stored, when a mantissa is
// 2^52 or more (where an integer no longer becomes a double by taking it as
// the mantissa of 2^52) or a nonzero one's power is not within 22 of 0.
[[gnu::always_inline]] inline WORD_TARGET bool Shaped_values(__m256i low, __m256i high, const Quad_reading& reading,
                                                             double* values)
{
    const __m256i low_digits = _mm256_sub_epi8(low, _mm256_set1_epi8('0'));
    const __m256i high_digits = _mm256_sub_epi8(high, _mm256_set1_epi8('0'));
    const __m256i mantissas =
        Even_places(Whole_numbers(Eight_digit_numbers(_mm256_shuffle_epi8(low_digits, reading.low_mantissa_gather))),
                    Whole_numbers(Eight_digit_numbers(_mm256_shuffle_epi8(high_digits, reading.high_mantissa_gather))));
    const __m256i exponents = Even_places(
        _mm256_srli_epi64(Eight_digit_numbers(_mm256_shuffle_epi8(low_digits, reading.low_exponent_gather)), 32),
        _mm256_srli_epi64(Eight_digit_numbers(_mm256_shuffle_epi8(high_digits, reading.high_exponent_gather)), 32));
    const __m256i signed_exponents =
        _mm256_sub_epi64(_mm256_xor_si256(exponents, reading.exponent_signs), reading.exponent_signs);
    const __m256i zero = _mm256_setzero_si256();
    // Any power of a zero mantissa is 0.
    const __m256i powers =
        _mm256_andnot_si256(_mm256_cmpeq_epi64(mantissas, zero), _mm256_add_epi64(reading.powers, signed_exponents));
    const __m256i out_of_reach =
        _mm256_or_si256(_mm256_cmpgt_epi64(mantissas, _mm256_set1_epi64x((std::int64_t{1} << 52) - 1)),
                        _mm256_or_si256(_mm256_cmpgt_epi64(powers, _mm256_set1_epi64x(22)),
                                        _mm256_cmpgt_epi64(_mm256_set1_epi64x(-22), powers)));
    if (_mm256_testz_si256(out_of_reach, out_of_reach) == 0) {
        return false;
    }
    const __m256d two_to_52 = _mm256_set1_pd(4503599627370496.0);
    __m256d magnitudes =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(mantissas, _mm256_castpd_si256(two_to_52))), two_to_52);
    const __m256i positive = _mm256_cmpgt_epi64(powers, zero);
    if (_mm256_testz_si256(positive, positive) == 0) {
        magnitudes =
            _mm256_mul_pd(magnitudes, _mm256_i64gather_pd(exact_powers_of_ten, _mm256_and_si256(powers, positive), 8));
    }
    const __m256i negative = _mm256_cmpgt_epi64(zero, powers);
    if (_mm256_testz_si256(negative, negative) == 0) {
        const __m256i places = _mm256_and_si256(_mm256_sub_epi64(zero, powers), negative);
        magnitudes = _mm256_div_pd(magnitudes, _mm256_i64gather_pd(exact_powers_of_ten, places, 8));
    }
    _mm256_storeu_pd(values, _mm256_xor_pd(magnitudes, _mm256_castsi256_pd(reading.sign_bits)));
    return true;
}

// All ones in each 32-bit place of starts that leaves at least bytes bytes
// of the line from it, in one comparison for the four starts; a start is
// below 2^32.
WORD_TARGET __m128i Room_from(__m128i starts, std::size_t size, std::size_t bytes)
{
    if (size < bytes) {
        return _mm_setzero_si128();
    }
    const std::size_t last = size - bytes;
    const __m128i reach = _mm_set1_epi32(static_cast<int>(last > 0xFFFFFFFFu ? 0xFFFFFFFFu : last));
    return _mm_cmpeq_epi32(_mm_max_epu32(starts, reach), reach);
}

// Whether each of the four words from begins on has a length within one to
// 16 and 16 bytes within the line from its start.
WORD_TARGET bool Sixteen_bytes_each(std::size_t size, const std::uint32_t* begins, const std::uint32_t* ends)
{
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begins));
    const __m128i below_length = _mm_sub_epi32(
        _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ends)), starts), _mm_set1_epi32(1));
    const __m128i up_to_16 = _mm_cmpeq_epi32(_mm_max_epu32(below_length, _mm_set1_epi32(15)), _mm_set1_epi32(15));
    return _mm_movemask_epi8(_mm_and_si128(up_to_16, Room_from(starts, size, 16))) == 0xFFFF;
}

// The mantissa gathers (offset 0) or the exponent gathers (16) of two
// shapes, in the halves of a register.
WORD_TARGET __m256i Two_gathers(const Word_shape& first, const Word_shape& second, int offset)
{
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(second.gather + offset),
                               reinterpret_cast<const __m128i*>(first.gather + offset));
}

// Four decimals of at most 16 characters each, of the form Learn_shape
// describes, read side by side by Shaped_values, each with its shape from
// the cache. common is the shape when all four words have the one shape,
// else nullptr. False, with nothing stored, when the line does not hold 16
// bytes from each word on, when a word has another form, when a shape had to
// be learnt (it may have taken the slot of another word's), or where
// Shaped_values is.
WORD_TARGET bool Shaped_quad(const char* data, std::size_t size, const std::uint32_t* begins, const std::uint32_t* ends,
                             Shape_cache& cache, double* values, const Word_shape*& common)
{
    if (!Sixteen_bytes_each(size, begins, ends)) {
        return false;
    }
    const unsigned learnt = cache.learnt;
    __m128i bytes[quad_words];
    const Word_shape* shapes[quad_words];
    for (int k = 0; k < quad_words; ++k) {
        bytes[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + begins[k]));
        shapes[k] = &Shape_of(bytes[k], static_cast<int>(ends[k] - begins[k]), cache);
    }
    if (cache.learnt != learnt || !(shapes[0]->usable && shapes[1]->usable && shapes[2]->usable && shapes[3]->usable)) {
        return false;
    }
    const Quad_reading reading{
        Two_gathers(*shapes[0], *shapes[1], 0),
        Two_gathers(*shapes[2], *shapes[3], 0),
        Two_gathers(*shapes[0], *shapes[1], 16),
        Two_gathers(*shapes[2], *shapes[3], 16),
        _mm256_setr_epi64x(shapes[0]->quad_power, shapes[1]->quad_power, shapes[2]->quad_power, shapes[3]->quad_power),
        _mm256_setr_epi64x(shapes[0]->exponent_sign, shapes[1]->exponent_sign, shapes[2]->exponent_sign,
                           shapes[3]->exponent_sign),
        _mm256_setr_epi64x(shapes[0]->sign_bit, shapes[1]->sign_bit, shapes[2]->sign_bit, shapes[3]->sign_bit)};
    if (!Shaped_values(_mm256_set_m128i(bytes[1], bytes[0]), _mm256_set_m128i(bytes[3], bytes[2]), reading, values)) {
        return false;
    }
    const bool one_shape = shapes[0] == shapes[3] && shapes[1] == shapes[3] && shapes[2] == shapes[3];
    common = one_shape ? shapes[3] : nullptr;
    return true;
}

// Converts words four at a time from the first on for as long as each has
// the shape of the sample, a word of length characters just read with it, as
// the words "%.8e" writes do: a word's bytes are checked against a pattern
// made from the sample's (any digit where the shape has a digit, the
// sample's byte elsewhere) instead of being classified and looked up, and
// all take the shape's reading. Returns how many words it converted, a
// multiple of four, as Shaped_quad would have.
WORD_TARGET int Shape_run(const char* data, std::size_t size, const std::uint32_t* begins, const std::uint32_t* ends,
                          int count, double* values, const Word_shape& shape, const char* sample, int length)
{
    const __m128i classes = _mm_load_si128(reinterpret_cast<const __m128i*>(shape.classes));
    const __m128i digit_places = _mm_cmpeq_epi8(classes, _mm_set1_epi8(digit_class));
    const __m128i past_word = _mm_cmpeq_epi8(classes, _mm_set1_epi8(static_cast<char>(past_word_class)));
    const __m128i sample_bytes = _mm_andnot_si128(past_word, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sample)));
    const __m256i expected =
        _mm256_broadcastsi128_si256(_mm_blendv_epi8(sample_bytes, _mm_set1_epi8('0'), digit_places));
    const __m256i largest =
        _mm256_broadcastsi128_si256(_mm_or_si128(past_word, _mm_and_si128(digit_places, _mm_set1_epi8(9))));
    const Quad_reading reading{Broadcast(shape.gather),
                               Broadcast(shape.gather),
                               Broadcast(shape.gather + 16),
                               Broadcast(shape.gather + 16),
                               _mm256_set1_epi64x(shape.quad_power),
                               _mm256_set1_epi64x(shape.exponent_sign),
                               _mm256_set1_epi64x(shape.sign_bit)};
    const __m128i length_vector = _mm_set1_epi32(length);
    int i = 0;
    for (; i + 3 < count; i += 4) {
        const __m128i lengths = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ends + i)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(begins + i)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(lengths, length_vector)) != 0xFFFF ||
            !Sixteen_bytes_each(size, begins + i, ends + i)) {
            break;
        }
        const __m256i low = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(data + begins[i + 1]),
                                                reinterpret_cast<const __m128i*>(data + begins[i]));
        const __m256i high = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(data + begins[i + 3]),
                                                 reinterpret_cast<const __m128i*>(data + begins[i + 2]));
        if (!Fits(low, expected, largest) || !Fits(high, expected, largest) ||
            !Shaped_values(low, high, reading, values + i)) {
            break;
        }
    }
    return i;
}

// The values of count words, two at a time where Shaped_pair reads them;
// the words of a pair it does not read go to Scalar_decimal or the library.
WORD_TARGET void Parse_shaped_pairs(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends,
                                    int count, double* values, Shape_cache& cache, std::string& spare)
{
    const char* const data = line.data();
    const char* const limit = data + line.size();
    int i = 0;
    for (; i + 1 < count; i += 2) {
        if (!Shaped_pair(data + begins[i], data + ends[i], data + begins[i + 1], data + ends[i + 1], limit, cache,
                         values + i)) {
            values[i] = Scalar_or_library_value(data + begins[i], data + ends[i], spare);
            values[i + 1] = Scalar_or_library_value(data + begins[i + 1], data + ends[i + 1], spare);
        }
    }
    if (i < count) {
        values[i] = Scalar_or_library_value(data + begins[i], data + ends[i], spare);
    }
}

// Which form the word from begin to end has if it may be a short plain
// decimal: one to eight characters, read as eight bytes within the line;
// -1 if it may not.
WORD_TARGET int Form_index(const char* data, std::size_t size, std::uint32_t begin, std::uint32_t end)
{
    const std::uint32_t length = end - begin;
    if (length - 1 >= longest_short_word || begin + std::size_t{8} > size) {
        return -1;
    }
    std::uint64_t word;
    std::memcpy(&word, data + begin, 8);
    const std::uint64_t word_bytes = Repeated_byte(0x80) >> (8 * (8 - length));
    const std::uint64_t points = Lowest_byte_equal(word, '.') & word_bytes;
    const unsigned point = points != 0 ? static_cast<unsigned>(__builtin_ctzll(points)) >> 3 : 8;
    const int index = static_cast<int>((length - 1) * point_places + point);
    return word_forms.forms[index].usable ? index : -1;
}

// The eight bytes at each of four words, in the four quarters of a register.
WORD_TARGET __m256i Load_quad(const char* first, const char* second, const char* third, const char* fourth)
{
    long long chunks[4];
    std::memcpy(&chunks[0], first, 8);
    std::memcpy(&chunks[1], second, 8);
    std::memcpy(&chunks[2], third, 8);
    std::memcpy(&chunks[3], fourth, 8);
    return _mm256_set_epi64x(chunks[3], chunks[2], chunks[1], chunks[0]);
}

// The integers of the digits of four words from their eight bytes (each
// byte less the form's expected byte), with the form's shuffle.
WORD_TARGET __m256d Quad_mantissas(__m256i digit_values, __m256i digit_from)
{
    const __m256i digits = _mm256_shuffle_epi8(digit_values, digit_from);
    // Digits to numbers: pairs of digits, then fours, then eights.
    const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
    const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    const __m256i eights =
        _mm256_add_epi64(_mm256_mul_epu32(fours, _mm256_set1_epi32(10000)), _mm256_srli_epi64(fours, 32));
    // Below 2^52, an integer becomes a double by taking it as the mantissa of 2^52.
    const __m256d two_to_52 = _mm256_set1_pd(4503599627370496.0);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(eights, _mm256_castpd_si256(two_to_52))), two_to_52);
}

// The values of four words of one form, with the form's shuffle and divisor.
WORD_TARGET __m256d Quad_values(__m256i digit_values, __m256i digit_from, __m256d divisor)
{
    return _mm256_div_pd(Quad_mantissas(digit_values, digit_from), divisor);
}

// Ten to the power of each of four counts of decimals (0 to 7), picked from
// two registers of powers, as 32-bit halves, rather than gathered from memory.
WORD_TARGET __m256d Quad_divisors(__m256i decimals)
{
    const __m256i low_powers = _mm256_castpd_si256(_mm256_setr_pd(1e0, 1e1, 1e2, 1e3));
    const __m256i high_powers = _mm256_castpd_si256(_mm256_setr_pd(1e4, 1e5, 1e6, 1e7));
    // The halves of power p are 32-bit places 2p and 2p + 1 of its register.
    const __m256i twice = _mm256_slli_epi64(decimals, 1);
    const __m256i halves =
        _mm256_add_epi64(_mm256_or_si256(twice, _mm256_slli_epi64(twice, 32)), _mm256_set1_epi64x(0x100000000LL));
    const __m256i low = _mm256_permutevar8x32_epi32(low_powers, halves);
    const __m256i high = _mm256_permutevar8x32_epi32(high_powers, halves);
    return _mm256_castsi256_pd(_mm256_blendv_epi8(low, high, _mm256_cmpgt_epi64(decimals, _mm256_set1_epi64x(3))));
}

// Converts words four at a time from the first on, side by side in the four
// quarters of an AVX2 register, for as long as all four are plain decimals
// without a sign of the given form. Returns how many words it converted, a
// multiple of four.
WORD_TARGET int Quads_of_form(const char* data, std::size_t size, const std::uint32_t* begins,
                              const std::uint32_t* ends, int count, double* values, int form_index)
{
    const Word_form& form = word_forms.forms[form_index];
    const __m128i length = _mm_set1_epi32(form.length);
    const __m256i expected = Broadcast(form.expected);
    const __m256i largest = Broadcast(form.largest);
    const __m256i digit_from = Broadcast(form.digit_from);
    const __m256d divisor = _mm256_set1_pd(exact_powers_of_ten[form.decimals]);
    int i = 0;
    for (; i + 3 < count; i += 4) {
        const __m128i lengths = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ends + i)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(begins + i)));
        if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(lengths, length))) != 0xF ||
            begins[i + 3] + std::size_t{8} > size) {
            break;
        }
        const __m256i words =
            Load_quad(data + begins[i], data + begins[i + 1], data + begins[i + 2], data + begins[i + 3]);
        if (!Fits(words, expected, largest)) {
            break;
        }
        _mm256_storeu_pd(values + i, Quad_values(_mm256_xor_si256(words, expected), digit_from, divisor));
    }
    return i;
}

// Converts words four at a time from the word at offset begin on, for as long
// as the words are plain decimals of the given form without a sign, each
// followed by a single space. Returns how many words it converted, a
// multiple of four; the next word starts that many strides after begin.
template <bool eight_characters>
WORD_TARGET int Spaced_quads(const char* data, std::size_t size, std::size_t begin, int count, double* values,
                             int form_index)
{
    const Word_form& form = word_forms.forms[form_index];
    const Quad_layout& layout = quad_layouts.layouts[form_index];
    const std::size_t stride = static_cast<std::size_t>(form.length) + 1;
    // Eight-character words take 36 bytes, checked as 32 from the first and 32 from the fifth.
    const std::size_t span = eight_characters ? 36 : 32;
    const __m256i expected = Broadcast(form.expected);
    const __m256i digit_from = Broadcast(form.digit_from);
    const __m256d divisor = _mm256_set1_pd(exact_powers_of_ten[form.decimals]);
    const __m256i layout_low = _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.expected[0]));
    const __m256i largest_low = _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.largest[0]));
    const __m256i layout_high = _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.expected[1]));
    const __m256i largest_high = _mm256_load_si256(reinterpret_cast<const __m256i*>(layout.largest[1]));
    int i = 0;
    std::size_t at = begin;
    for (; i + 3 < count && at + span <= size; i += 4, at += quad_words * stride) {
        const char* const first = data + at;
        if (!Fits(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first)), layout_low, largest_low) ||
            (eight_characters &&
             !Fits(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + 4)), layout_high, largest_high))) {
            break;
        }
        const __m256i words = Load_quad(first, first + stride, first + 2 * stride, first + 3 * stride);
        _mm256_storeu_pd(values + i, Quad_values(_mm256_xor_si256(words, expected), digit_from, divisor));
    }
    return i;
}

// Four words of at most eight characters each, a sign included, read from
// the eight bytes at each word's start, in the quarters of a register.
// Each is checked and converted with its own form, found with vector
// operations: an optional sign, digits with at most one point, at least one
// digit. False, with nothing stored, when a word is of no such form.
WORD_TARGET bool Mixed_quad(const char* data, std::size_t size, const std::uint32_t* begins, const std::uint32_t* ends,
                            double* values)
{
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begins));
    const __m128i lengths32 = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ends)), starts);
    // Lengths of 1 to 8 (a length less one is at most 7, unsigned), and
    // eight bytes within the line from each start.
    const __m128i below_length = _mm_sub_epi32(lengths32, _mm_set1_epi32(1));
    const __m128i short_words = _mm_cmpeq_epi32(_mm_max_epu32(below_length, _mm_set1_epi32(7)), _mm_set1_epi32(7));
    if (_mm_movemask_epi8(_mm_and_si128(short_words, Room_from(starts, size, 8))) != 0xFFFF) {
        return false;
    }
    const __m256i bytes = Load_quad(data + begins[0], data + begins[1], data + begins[2], data + begins[3]);
    const __m256i lengths = _mm256_cvtepu32_epi64(lengths32);
    // Every byte of a quarter gets that quarter's byte 0.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 8,
                                            8, 8, 8, 8, 8, 8, 8);
    const __m256i place = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1,
                                           2, 3, 4, 5, 6, 7);
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i length_bytes = _mm256_shuffle_epi8(lengths, spread);
    const __m256i in_word = _mm256_cmpgt_epi8(length_bytes, place);
    const __m256i digit_values = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
    const __m256i digits = _mm256_cmpeq_epi8(_mm256_min_epu8(digit_values, _mm256_set1_epi8(9)), digit_values);
    const __m256i rank = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0, 7, 6,
                                          5, 4, 3, 2, 1, 0);
    const __m256i half = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8,
                                          8, 8, 8, 8, 8, 8);
    if (_mm256_movemask_epi8(_mm256_andnot_si256(digits, in_word)) == 0) {
        // Four words of digits alone, as counts are written: byte k of a
        // quarter takes the digit 7 - k places from the last one, and no
        // sign, point or division is needed.
        const __m256i source = _mm256_sub_epi8(_mm256_sub_epi8(length_bytes, ones), rank);
        const __m256i before_word = _mm256_cmpgt_epi8(zero, source);
        _mm256_storeu_pd(
            values,
            Quad_mantissas(digit_values, _mm256_or_si256(_mm256_add_epi8(source, half),
                                                         _mm256_and_si256(before_word, _mm256_set1_epi8(-128)))));
        return true;
    }
    const __m256i first = _mm256_cmpeq_epi8(place, zero);
    const __m256i minus = _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('-')), first);
    const __m256i sign =
        _mm256_or_si256(minus, _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('+')), first));
    const __m256i points = _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('.')), in_word);
    const __m256i allowed = _mm256_or_si256(_mm256_or_si256(digits, points), sign);
    // Per quarter: how many points, where the point is, how many digits.
    const __m256i point_count = _mm256_sad_epu8(_mm256_and_si256(points, ones), zero);
    const __m256i point_place = _mm256_sad_epu8(_mm256_and_si256(points, place), zero);
    const __m256i digit_count = _mm256_sad_epu8(_mm256_and_si256(_mm256_and_si256(digits, in_word), ones), zero);
    const __m256i bad_quarters = _mm256_or_si256(_mm256_cmpgt_epi64(point_count, _mm256_set1_epi64x(1)),
                                                 _mm256_cmpeq_epi64(digit_count, _mm256_setzero_si256()));
    if (_mm256_movemask_epi8(_mm256_andnot_si256(allowed, in_word)) != 0 || _mm256_movemask_epi8(bad_quarters) != 0) {
        return false;
    }
    // Byte k of a quarter takes the digit 7 - k places from the last one,
    // skipping the point; bytes before the first digit take zero.
    const __m256i has_point = _mm256_shuffle_epi8(_mm256_cmpeq_epi64(point_count, _mm256_set1_epi64x(1)), spread);
    const __m256i point_bytes = _mm256_shuffle_epi8(point_place, spread);
    __m256i source = _mm256_sub_epi8(_mm256_sub_epi8(length_bytes, ones), rank);
    source = _mm256_add_epi8(
        source, _mm256_and_si256(has_point, _mm256_cmpgt_epi8(_mm256_add_epi8(point_bytes, ones), source)));
    const __m256i sign_bytes = _mm256_shuffle_epi8(sign, spread);
    const __m256i outside = _mm256_cmpgt_epi8(_mm256_sub_epi8(zero, sign_bytes), source);
    source = _mm256_or_si256(_mm256_add_epi8(source, half), _mm256_and_si256(outside, _mm256_set1_epi8(-128)));
    // Decimals: the digits after the point, length - 1 - point place.
    const __m256i decimals =
        _mm256_and_si256(_mm256_cmpeq_epi64(point_count, _mm256_set1_epi64x(1)),
                         _mm256_sub_epi64(_mm256_sub_epi64(lengths, _mm256_set1_epi64x(1)), point_place));
    const __m256i negative = _mm256_slli_epi64(_mm256_and_si256(minus, _mm256_set1_epi64x(1)), 63);
    const __m256d mantissas = Quad_mantissas(digit_values, source);
    // Four whole numbers need no division, which takes longer than the rest.
    const __m256d magnitudes =
        _mm256_testz_si256(decimals, decimals) != 0 ? mantissas : _mm256_div_pd(mantissas, Quad_divisors(decimals));
    _mm256_storeu_pd(values, _mm256_xor_pd(magnitudes, _mm256_castsi256_pd(negative)));
    return true;
}

// The values of count words, four at a time where they allow: a quad takes
// its form from its first word, and the quads after it that share that form
// are converted in one run; a quad of short decimals of several forms is
// converted with each word's own form.
WORD_TARGET void Parse_quads(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                             double* values, std::string& spare)
{
    const char* const data = line.data();
    const std::size_t size = line.size();
    Shape_cache& cache = Shapes();
    // Where a run of one form fails or stops within a few quads, words of
    // mixed forms are likely to follow, and a short run's mispredicted end
    // costs more than it saves: runs are tried again only some quads later.
    constexpr int quads_before_retry = 16;
    constexpr int quads_worth_a_run = 4;
    int run_skips = 0;
    // The same for runs of one shape, after a quad of one shape.
    int shape_run_skips = 0;
    int i = 0;
    while (i + 3 < count) {
        if (run_skips == 0) {
            const int form = Form_index(data, size, begins[i], ends[i]);
            const int converted =
                form >= 0 ? Quads_of_form(data, size, begins + i, ends + i, count - i, values + i, form) : 0;
            i += converted;
            if (converted >= quad_words * quads_worth_a_run) {
                continue;
            }
            run_skips = quads_before_retry;
            if (i + 3 >= count) {
                break;
            }
        }
        --run_skips;
        const Word_shape* common = nullptr;
        if (Mixed_quad(data, size, begins + i, ends + i, values + i)) {
            i += 4;
        } else if (Shaped_quad(data, size, begins + i, ends + i, cache, values + i, common)) {
            i += 4;
            if (common != nullptr && shape_run_skips == 0) {
                const int converted = Shape_run(data, size, begins + i, ends + i, count - i, values + i, *common,
                                                data + begins[i - 1], static_cast<int>(ends[i - 1] - begins[i - 1]));
                i += converted;
                shape_run_skips = converted >= quad_words * quads_worth_a_run ? 0 : quads_before_retry;
            } else if (shape_run_skips > 0) {
                --shape_run_skips;
            }
        } else {
            Parse_shaped_pairs(line, begins + i, ends + i, 4, values + i, cache, spare);
            i += 4;
        }
    }
    Parse_shaped_pairs(line, begins + i, ends + i, count - i, values + i, cache, spare);
}

// Spaced_quads for the form of the first word.
WORD_TARGET int Parse_spaced_quads(std::string_view line, std::uint32_t begin, std::uint32_t end, int count,
                                   double* values)
{
    const int form = Form_index(line.data(), line.size(), begin, end);
    if (form < 0) {
        return 0;
    }
    return word_forms.forms[form].length == longest_short_word
               ? Spaced_quads<true>(line.data(), line.size(), begin, count, values, form)
               : Spaced_quads<false>(line.data(), line.size(), begin, count, values, form);
}

#undef WORD_TARGET

}  // namespace avx2

}  // namespace

void Parse_words_avx2(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                      double* values, std::string& spare)
{
    avx2::Parse_quads(line, begins, ends, count, values, spare);
}

int Parse_spaced_words_avx2(std::string_view line, std::uint32_t begin, std::uint32_t end, int count, double* values)
{
    return avx2::Parse_spaced_quads(line, begin, end, count, values);
}

#endif
