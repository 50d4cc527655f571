#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <immintrin.h>

#ifdef DENDSUM_HAVE_FAST_FLOAT
#include <fast_float/fast_float.h>
#endif

#include "numbers/numbers.h"

namespace {

// Powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr std::uint64_t exact_integer_limit = std::uint64_t{1} << 53;

constexpr std::uint64_t every_byte(std::uint64_t byte)
{
    return byte * 0x0101010101010101ULL;
}

// Bit 8i+7 is set for the lowest byte i of chunk that equals byte (bits above
// it may be set spuriously).
std::uint64_t Lowest_byte_equal(std::uint64_t chunk, unsigned char byte)
{
    const std::uint64_t x = chunk ^ every_byte(byte);
    return (x - every_byte(0x01)) & ~x & every_byte(0x80);
}

// A plain decimal of one to eight characters after an optional sign, such as
// "1.234567", converted as one eight-byte word when the line holds eight bytes
// from the first digit on.
[[gnu::always_inline]] inline bool Short_decimal(const char* begin, const char* end, const char* limit,
                                                 double& value)
{
    if (begin == end) {
        return false;
    }
    const char first = *begin;
    const bool negative = first == '-';
    const char* const p = begin + (first == '-' || first == '+' ? 1 : 0);
    const std::ptrdiff_t length = end - p;
    if (length < 1 || length > 8 || limit - p < 8) {
        return false;
    }
    std::uint64_t chunk;
    std::memcpy(&chunk, p, 8);
    // The word's bytes move to the top, the bytes past it fall out and zero
    // bytes, which count as leading zeros, come in below.
    const int below_word = 8 * (8 - static_cast<int>(length));
    chunk <<= below_word;
    std::uint64_t digit_bytes = ~std::uint64_t{0} << below_word;
    int decimals = 0;
    const std::uint64_t points = Lowest_byte_equal(chunk, '.') & digit_bytes;
    if (points != 0) {
        // Close the gap the point leaves by moving the bytes below it up.
        const unsigned point_bit = static_cast<unsigned>(__builtin_ctzll(points)) - 7;
        const std::uint64_t below = (std::uint64_t{1} << point_bit) - 1;
        chunk = (chunk & (~below << 8)) | ((chunk & below) << 8);
        digit_bytes <<= 8;
        decimals = 7 - static_cast<int>(point_bit >> 3);
    }
    const std::uint64_t high_nibbles = every_byte(0xF0) & digit_bytes;
    const std::uint64_t digit_high_nibbles = every_byte(0x30) & digit_bytes;
    if (digit_bytes == 0 || (chunk & high_nibbles) != digit_high_nibbles ||
        ((chunk + every_byte(6)) & high_nibbles) != digit_high_nibbles) {
        return false;
    }
    std::uint64_t v = chunk & every_byte(0x0F);
    v = (v * (10 * 256 + 1)) >> 8;
    v = ((v & 0x00FF00FF00FF00FFULL) * (100 * 65536 + 1)) >> 16;
    const std::uint64_t mantissa = ((v & 0x0000FFFF0000FFFFULL) * (10000 * 4294967296ULL + 1)) >> 32;
    const double magnitude = static_cast<double>(mantissa) / exact_powers_of_ten[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

// A plain decimal such as "-12.3456": an optional sign, digits, an optional
// point and digits, nothing else. When its digits form an integer that a
// double holds exactly and at most 22 of them follow the point, one correctly
// rounded division gives the same double as strtod.
bool Plain_decimal(const char* begin, const char* end, double& value)
{
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) {
        ++p;
    }
    std::uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; p != end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - '0';
        if (digit < 10) {
            if (++digits > 19) {
                return false;
            }
            mantissa = mantissa * 10 + digit;
            decimals += point ? 1 : 0;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0 || mantissa > exact_integer_limit || decimals > 22) {
        return false;
    }
    const double magnitude = static_cast<double>(mantissa) / exact_powers_of_ten[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

// Words that are not short plain decimals: longer decimals directly, the rest
// through from_chars, which agrees with strtod when it takes the whole word
// without an error, except for the payload of a NaN; NaNs and everything else
// go to strtod on a copy of the word.
[[gnu::noinline]] double Other_word_value(const char* begin, const char* end, std::string& spare)
{
    double value = 0.0;
    if (Plain_decimal(begin, end, value)) {
        return value;
    }
#ifdef DENDSUM_HAVE_FAST_FLOAT
    const fast_float::from_chars_result parsed = fast_float::from_chars(begin, end, value);
#else
    const std::from_chars_result parsed = std::from_chars(begin, end, value);
#endif
    if (parsed.ec == std::errc() && parsed.ptr == end && !std::isnan(value)) {
        return value;
    }
    spare.assign(begin, end);
    return std::strtod(spare.c_str(), nullptr);
}

// Kept inline in the parsing loops; the rare other words go out of line.
[[gnu::always_inline]] inline double Fast_word_value(const char* begin, const char* end, const char* limit,
                                                     std::string& spare)
{
    double value;
    if (Short_decimal(begin, end, limit, value)) {
        return value;
    }
    return Other_word_value(begin, end, spare);
}

// Two words of the same length with the point at the same place (or none),
// each a plain decimal of at most eight characters without a sign, converted
// side by side in the two halves of a vector register. False, with nothing
// stored, when the pair does not have that form.
bool Pair_of_short_decimals(const char* data, std::size_t size, const std::uint32_t* begins,
                            const std::uint32_t* ends, double* values)
{
    const std::uint32_t length = ends[0] - begins[0];
    if (length - 1 > 7 || ends[1] - begins[1] != length || begins[1] + std::size_t{8} > size) {
        return false;
    }
    std::uint64_t first;
    std::uint64_t second;
    std::memcpy(&first, data + begins[0], 8);
    std::memcpy(&second, data + begins[1], 8);
    // Each word's bytes move to the top of its half; zero bytes, which count
    // as leading zeros, come in below.
    const int below_word = 8 * (8 - static_cast<int>(length));
    __m128i words = _mm_sll_epi64(_mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first)),
                                  _mm_cvtsi32_si128(below_word));
    std::uint64_t digit_bytes = ~std::uint64_t{0} << below_word;
    const unsigned points = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(words, _mm_set1_epi8('.'))));
    if ((points & 0xFF) != (points >> 8)) {
        return false;
    }
    int decimals = 0;
    if (points != 0) {
        // Close the gap the point leaves by moving the bytes below it up.
        const unsigned point = static_cast<unsigned>(__builtin_ctz(points));
        const std::uint64_t below_point = (std::uint64_t{1} << (8 * point)) - 1;
        const __m128i below = _mm_set1_epi64x(static_cast<long long>(below_point));
        const __m128i above = _mm_set1_epi64x(static_cast<long long>(~below_point << 8));
        words = _mm_or_si128(_mm_and_si128(words, above), _mm_slli_epi64(_mm_and_si128(words, below), 8));
        digit_bytes <<= 8;
        decimals = 7 - static_cast<int>(point);
    }
    const __m128i digits_at = _mm_set1_epi64x(static_cast<long long>(digit_bytes));
    const __m128i high_nibbles = _mm_and_si128(digits_at, _mm_set1_epi8(static_cast<char>(0xF0)));
    const __m128i digit_nibbles = _mm_and_si128(digits_at, _mm_set1_epi8(0x30));
    const __m128i ok = _mm_and_si128(
        _mm_cmpeq_epi8(_mm_and_si128(words, high_nibbles), digit_nibbles),
        _mm_cmpeq_epi8(_mm_and_si128(_mm_add_epi8(words, _mm_set1_epi8(6)), high_nibbles), digit_nibbles));
    if (digit_bytes == 0 || _mm_movemask_epi8(ok) != 0xFFFF) {
        return false;
    }
    // Digits to numbers: pairs of digits, then fours, then eights.
    const __m128i digit_values = _mm_and_si128(words, _mm_set1_epi8(0x0F));
    const __m128i pairs = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(digit_values, _mm_set1_epi16(0xFF)),
                                                        _mm_set1_epi16(10)),
                                        _mm_srli_epi16(digit_values, 8));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    const __m128i eights = _mm_add_epi64(_mm_mul_epu32(fours, _mm_set1_epi32(10000)), _mm_srli_epi64(fours, 32));
    // Below 2^52, an integer becomes a double by taking it as the mantissa of 2^52.
    const __m128d two_to_52 = _mm_set1_pd(4503599627370496.0);
    const __m128d mantissas =
        _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(eights, _mm_castpd_si128(two_to_52))), two_to_52);
    _mm_storeu_pd(values, _mm_div_pd(mantissas, _mm_set1_pd(exact_powers_of_ten[decimals])));
    return true;
}

// The values of count words, two at a time where they allow.
void Parse_pairs(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                 double* values, std::string& spare)
{
    const char* const data = line.data();
    const char* const limit = data + line.size();
    int i = 0;
    for (; i + 1 < count; i += 2) {
        if (!Pair_of_short_decimals(data, line.size(), begins + i, ends + i, values + i)) {
            values[i] = Fast_word_value(data + begins[i], data + ends[i], limit, spare);
            values[i + 1] = Fast_word_value(data + begins[i + 1], data + ends[i + 1], limit, spare);
        }
    }
    if (i < count) {
        values[i] = Fast_word_value(data + begins[i], data + ends[i], limit, spare);
    }
}

// How to read a word of length characters with its point at the given
// place (length for none) from the eight bytes that start at it: which byte
// holds what, and where each digit goes so that the digits, right-aligned
// and zero-filled, read from the lowest byte as the most significant one.
struct Word_form {
    alignas(16) unsigned char expected[16];   // '0' where a digit is, '.' at the point, 0 past the word
    alignas(16) unsigned char largest[16];    // the largest each byte may differ from expected by
    alignas(16) unsigned char digit_from[16]; // source byte of each digit, 0x80 for a leading zero
    int length;
    int decimals;
    bool usable; // at least one digit
};

constexpr int longest_short_word = 8;
constexpr int point_places = longest_short_word + 1; // 0 to 7, or no point

constexpr Word_form Make_word_form(int length, int point)
{
    Word_form form{};
    int digits = 0;
    for (int c = 0; c < length; ++c) {
        digits += c == point ? 0 : 1;
    }
    form.length = length;
    form.decimals = point < length ? length - 1 - point : 0;
    form.usable = digits > 0;
    for (int half = 0; half < 2; ++half) {
        const int base = 8 * half;
        int digit = 0;
        for (int c = 0; c < 8; ++c) {
            form.expected[base + c] = c >= length ? 0 : c == point ? '.' : '0';
            form.largest[base + c] = c >= length ? 0xFF : c == point ? 0 : 9;
            form.digit_from[base + c] = 0x80;
        }
        for (int c = 0; c < length; ++c) {
            if (c != point) {
                form.digit_from[base + 8 - digits + digit] = static_cast<unsigned char>(base + c);
                ++digit;
            }
        }
    }
    return form;
}

struct Word_forms {
    Word_form forms[longest_short_word * point_places];
};

constexpr Word_forms Make_word_forms()
{
    Word_forms table{};
    for (int length = 1; length <= longest_short_word; ++length) {
        for (int point = 0; point < point_places; ++point) {
            table.forms[(length - 1) * point_places + point] = Make_word_form(length, point < length ? point : 8);
        }
    }
    return table;
}

constexpr Word_forms word_forms = Make_word_forms();

// Four words of one form written one space apart, as fixed-format tables
// write them, span at most 36 bytes: the bytes from the first word on are
// checked against this pattern, 32 at a time, by the same rule as a word
// form's. The second 32 start four bytes in and are needed only when the
// words are eight characters long.
struct Quad_layout {
    alignas(32) unsigned char expected[2][32];
    alignas(32) unsigned char largest[2][32];
};

constexpr int quad_words = 4;

struct Quad_layouts {
    Quad_layout layouts[longest_short_word * point_places];
};

constexpr void Set_layout_byte(const Word_form& form, int position, unsigned char& expected, unsigned char& largest)
{
    const int stride = form.length + 1;
    const int c = position % stride;
    if (position >= quad_words * stride) {
        expected = 0;
        largest = 0xFF;
    } else if (c == form.length) {
        expected = ' ';
        largest = 0;
    } else {
        expected = form.expected[c];
        largest = form.largest[c];
    }
}

constexpr Quad_layouts Make_quad_layouts()
{
    Quad_layouts table{};
    for (int f = 0; f < longest_short_word * point_places; ++f) {
        const Word_form& form = word_forms.forms[f];
        for (int half = 0; half < 2; ++half) {
            for (int b = 0; b < 32; ++b) {
                Set_layout_byte(form, 4 * half + b, table.layouts[f].expected[half][b],
                                table.layouts[f].largest[half][b]);
            }
        }
    }
    return table;
}

constexpr Quad_layouts quad_layouts = Make_quad_layouts();

#define WIDE_TARGET __attribute__((target("avx2")))

// Which form the word from begin to end has if it may be a short plain
// decimal: one to eight characters, read as eight bytes within the line;
// -1 if it may not.
int Form_index(const char* data, std::size_t size, std::uint32_t begin, std::uint32_t end)
{
    const std::uint32_t length = end - begin;
    if (length - 1 >= longest_short_word || begin + std::size_t{8} > size) {
        return -1;
    }
    std::uint64_t word;
    std::memcpy(&word, data + begin, 8);
    const std::uint64_t word_bytes = every_byte(0x80) >> (8 * (8 - length));
    const std::uint64_t points = Lowest_byte_equal(word, '.') & word_bytes;
    const unsigned point = points != 0 ? static_cast<unsigned>(__builtin_ctzll(points)) >> 3 : 8;
    const int index = static_cast<int>((length - 1) * point_places + point);
    return word_forms.forms[index].usable ? index : -1;
}

WIDE_TARGET __m256i Broadcast(const unsigned char* bytes)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// The eight bytes at each of four words, in the four quarters of a register.
WIDE_TARGET __m256i Load_quad(const char* first, const char* second, const char* third, const char* fourth)
{
    long long chunks[4];
    std::memcpy(&chunks[0], first, 8);
    std::memcpy(&chunks[1], second, 8);
    std::memcpy(&chunks[2], third, 8);
    std::memcpy(&chunks[3], fourth, 8);
    return _mm256_set_epi64x(chunks[3], chunks[2], chunks[1], chunks[0]);
}

// Bitwise, every byte of bytes ^ expected is at most the byte of largest.
WIDE_TARGET bool Fits(__m256i bytes, __m256i expected, __m256i largest)
{
    const __m256i differences = _mm256_xor_si256(bytes, expected);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(differences, largest), largest)) == -1;
}

// The values of four words of one form from the digits of their eight bytes
// (each byte less the form's expected byte), with the form's shuffle and
// divisor.
WIDE_TARGET __m256d Quad_values(__m256i digit_values, __m256i digit_from, __m256d divisor)
{
    const __m256i digits = _mm256_shuffle_epi8(digit_values, digit_from);
    // Digits to numbers: pairs of digits, then fours, then eights.
    const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
    const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    const __m256i eights =
        _mm256_add_epi64(_mm256_mul_epu32(fours, _mm256_set1_epi32(10000)), _mm256_srli_epi64(fours, 32));
    // Below 2^52, an integer becomes a double by taking it as the mantissa of 2^52.
    const __m256d two_to_52 = _mm256_set1_pd(4503599627370496.0);
    const __m256d mantissas =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(eights, _mm256_castpd_si256(two_to_52))), two_to_52);
    return _mm256_div_pd(mantissas, divisor);
}

// Converts words four at a time from the first on, side by side in the four
// quarters of an AVX2 register, for as long as all four are plain decimals
// without a sign of the given form. Returns how many words it converted, a
// multiple of four.
WIDE_TARGET int Quads_of_form(const char* data, std::size_t size, const std::uint32_t* begins,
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
WIDE_TARGET int Spaced_quads(const char* data, std::size_t size, std::size_t begin, int count, double* values,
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

// The values of count words, four at a time where they allow: a quad takes
// its form from its first word, and the quads after it that share that form
// are converted in one run.
WIDE_TARGET void Parse_quads(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends,
                             int count, double* values, std::string& spare)
{
    int i = 0;
    while (i + 3 < count) {
        const int form = Form_index(line.data(), line.size(), begins[i], ends[i]);
        const int converted =
            form >= 0 ? Quads_of_form(line.data(), line.size(), begins + i, ends + i, count - i, values + i, form) : 0;
        if (converted > 0) {
            i += converted;
        } else {
            Parse_pairs(line, begins + i, ends + i, 4, values + i, spare);
            i += 4;
        }
    }
    Parse_pairs(line, begins + i, ends + i, count - i, values + i, spare);
}

// Spaced_quads for the form of the first word.
WIDE_TARGET int Parse_spaced_quads(std::string_view line, std::uint32_t begin, std::uint32_t end, int count,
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

#undef WIDE_TARGET

bool Has_wide_instructions()
{
    return __builtin_cpu_supports("avx2");
}

} // namespace

double Word_value(const std::string& word)
{
    return std::strtod(word.c_str(), nullptr);
}

void Parse_words(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                 double* values, std::string& spare)
{
    static const bool wide_instructions = Has_wide_instructions();
    if (wide_instructions) {
        Parse_quads(line, begins, ends, count, values, spare);
    } else {
        Parse_pairs(line, begins, ends, count, values, spare);
    }
}

void Parse_words_portable(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                          double* values, std::string& spare)
{
    Parse_pairs(line, begins, ends, count, values, spare);
}

int Parse_spaced_words(std::string_view line, std::uint32_t begin, std::uint32_t end, int count, double* values)
{
    static const bool wide_instructions = Has_wide_instructions();
    return wide_instructions ? Parse_spaced_quads(line, begin, end, count, values) : 0;
}

double Word_value(const char* begin, const char* end, const char* limit, std::string& spare)
{
    return Fast_word_value(begin, end, limit, spare);
}
