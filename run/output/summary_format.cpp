#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "processor/processor.h"
#include "run/output/eight_digits.h"
#include "run/output/summary_format.h"
#include "run/output/usual_line.h"

namespace {

const char* const field_separator = " \t\t";
const char* const header_separator = " \t";

// The seven fields of a record's summary line, each appended by append_field.
void Append_fields(std::string& out, double time, const Row_stats& stats, void (*append_field)(std::string&, double))
{
    append_field(out, time);
    for (const float value : {stats.M_cytosol, stats.S_cytosol, stats.S_cytosol1, stats.M_submembrane,
                              stats.S_submembrane, stats.S_submembrane1}) {
        out += field_separator;
        append_field(out, value);
    }
    out += '\n';
}

}  // namespace

std::string Summary_header(const std::string& quantity)
{
    std::string header = "#  time";
    for (const char* name :
         {"M_cytosol", "S_cytosol", "S_cytosol1", "M_submembrane", "S_submembrane", "S_submembrane1"}) {
        header += header_separator;
        header += name;
        header += quantity;
    }
    header += '\n';
    return header;
}

void Append_field(std::string& out, double value)
{
    // Every statistic and every ordinary time fits in the fixed buffer; a huge
    // time is formatted a second time into a buffer of its full length.
    char buffer[100];
    const int length = std::snprintf(buffer, sizeof buffer, "%07.03f", value);
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(length));
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length) + 1);
    std::snprintf(&out[start], static_cast<std::size_t>(length) + 1, "%07.03f", value);
    out.resize(start + static_cast<std::size_t>(length));
}

void Append_record_line(std::string& out, double time, const Row_stats& stats)
{
    Append_fields(out, time, stats, Append_field);
}

namespace {

constexpr std::size_t field_width = 7;

// The magnitude of value in thousandths, rounded to the nearest, a tie to
// even, as printf rounds the exact binary value. False when it is not finite
// or too large for this (2^52 or more).
bool Thousandths(double value, std::uint64_t& thousandths)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    if (exponent == 0) {
        // Zero or subnormal: far below half a thousandth.
        thousandths = 0;
        return true;
    }
    // The value is mantissa / 2^shift.
    const int shift = 1075 - exponent;
    if (exponent == 0x7FF || shift <= 0) {
        return false;
    }
    if (shift >= 64) {
        // Below 2^-11, less than half a thousandth.
        thousandths = 0;
        return true;
    }
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const std::uint64_t scaled = mantissa * 1000;  // below 2^63
    const std::uint64_t truncated = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    // Without a branch: whether to round up is as good as random.
    const std::uint64_t up = static_cast<std::uint64_t>(rest > half) |
                             (static_cast<std::uint64_t>(rest == half) & truncated & 1);
    thousandths = truncated + up;
    return true;
}

// "00" to "99".
struct Digit_pairs {
    char pairs[200];
    constexpr Digit_pairs() : pairs()
    {
        for (std::size_t i = 0; i < 100; ++i) {
            pairs[2 * i] = static_cast<char>('0' + i / 10);
            pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr Digit_pairs digit_pairs;

// Writes the count lowest decimal digits of n, zeros in front, ending just
// before end.
void Write_digits(char* end, std::uint64_t n, int count)
{
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, digit_pairs.pairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (count > 0) {
        end[-1] = static_cast<char>('0' + n % 10);
    }
}

int Decimal_digits(std::uint64_t n)
{
    int digits = 1;
    for (; n >= 10; n /= 10) {
        ++digits;
    }
    return digits;
}

constexpr std::uint64_t below_eight_digits = 100000000;

// Writes the field of the eight digits of a magnitude in thousandths, as
// Eight_digits gives them, after its sign at at and returns the end: five
// whole digits and three decimals, the zeros in front beyond least_digits
// shifted out. Up to eight bytes past the end may be written.
char* Place_digits(char* at, int least_digits, std::uint64_t digits)
{
    const std::uint64_t nonzero = (digits & 0x0F0F0F0F0F0F0F0FULL) | (std::uint64_t{1} << 40);
    const int zeros = __builtin_ctzll(nonzero) / 8;
    const int dropped = zeros < 5 - least_digits ? zeros : 5 - least_digits;
    const std::uint64_t whole = digits >> (8 * dropped);
    std::memcpy(at, &whole, sizeof whole);
    at += 5 - dropped;
    const std::uint32_t decimals = static_cast<std::uint32_t>('.') | static_cast<std::uint32_t>(digits >> 40) << 8;
    std::memcpy(at, &decimals, sizeof decimals);
    return at + 4;
}

// Writes a field of the given sign and magnitude in thousandths as
// "%07.03f" writes it at at and returns the end (at most 21 characters). Up
// to eight bytes past the end may be written.
char* Write_thousandths(char* at, bool negative, std::uint64_t thousandths)
{
    if (negative) {
        *at++ = '-';
    }
    // The whole part has at least enough digits, zeros in front, to fill the
    // field's width with the sign, the point and three decimals.
    const int least_digits = static_cast<int>(field_width) - 4 - (negative ? 1 : 0);
    if (thousandths < below_eight_digits) {
        return Place_digits(at, least_digits, Eight_digits(static_cast<std::uint32_t>(thousandths)));
    }
    const std::uint64_t whole = thousandths / 1000;
    const int whole_digits = Decimal_digits(whole);
    const int digits = whole_digits > least_digits ? whole_digits : least_digits;
    at += digits;
    Write_digits(at, whole, digits);
    const unsigned fraction = static_cast<unsigned>(thousandths % 1000);
    at[0] = '.';
    at[1] = static_cast<char>('0' + fraction / 100);
    std::memcpy(at + 2, digit_pairs.pairs + std::size_t{2} * (fraction % 100), 2);
    return at + 4;
}

// Room for the longest field Write_field writes and the bytes it may write
// past it, or for what snprintf writes for a value that is not finite.
constexpr std::size_t longest_short_field = 21 + 8;

// Writes value as "%07.03f" formats it at at and returns the end: in integer
// arithmetic, or with snprintf for a value that is not finite. nullptr for a
// value too large for both.
char* Write_field(char* at, double value)
{
    std::uint64_t thousandths;
    if (Thousandths(value, thousandths)) {
        return Write_thousandths(at, std::signbit(value), thousandths);
    }
    if (!std::isfinite(value)) {
        const int length = std::snprintf(at, field_width + 1, "%07.03f", value);
        return length == static_cast<int>(field_width) ? at + field_width : nullptr;
    }
    return nullptr;
}

// The magnitude of a statistic, a float, in thousandths: its value times
// 1000 needs at most 24 + 10 bits, so the product in double is exact, and
// rounding it to an integer, to the nearest with ties to even, gives them.
// False when it is not below 10^15 thousandths.
bool Float_thousandths(float value, std::uint64_t& thousandths)
{
    const double scaled = std::fabs(static_cast<double>(value) * 1000.0);
    if (!(scaled < 1e15)) {
        return false;
    }
    // Below 2^52, adding and taking away 2^52 rounds to an integer.
    const double two_to_52 = 4503599627370496.0;
    thousandths = static_cast<std::uint64_t>(static_cast<std::int64_t>((scaled + two_to_52) - two_to_52));
    return true;
}

char* Write_float_field(char* at, float value)
{
    std::uint64_t thousandths;
    return Float_thousandths(value, thousandths) ? Write_thousandths(at, std::signbit(value), thousandths)
                                                 : Write_field(at, value);
}

constexpr std::size_t separator_length = 3;

}  // namespace

namespace {

constexpr int line_fields = 7;

// Writes a usual line at at, from its fields' signs and their digits as
// Eight_digits gives them, and returns its end.
char* Place_fields(char* at, const bool (&negative)[line_fields], const std::uint64_t (&digits)[line_fields])
{
    for (int k = 0; k < line_fields; ++k) {
        if (k > 0) {
            std::memcpy(at, field_separator, separator_length);
            at += separator_length;
        }
        *at = '-';
        at += negative[k] ? 1 : 0;
        at = Place_digits(at, static_cast<int>(field_width) - 4 - (negative[k] ? 1 : 0), digits[k]);
    }
    *at++ = '\n';
    return at;
}

// The line of a usual record: the seven fields' thousandths first, then
// their digits, then their places, each step for all of them, so that the
// processor overlaps the fields. nullptr, with nothing written, for any
// other record.
char* Write_usual_line(char* at, double time, const Row_stats& stats)
{
    const float statistics[] = {stats.M_cytosol,     stats.S_cytosol,     stats.S_cytosol1,
                                stats.M_submembrane, stats.S_submembrane, stats.S_submembrane1};
    std::uint64_t thousandths[line_fields];
    bool negative[line_fields];
    bool short_fields = Thousandths(time, thousandths[0]) && thousandths[0] < below_eight_digits;
    negative[0] = std::signbit(time);
    for (int k = 1; k < line_fields; ++k) {
        short_fields = short_fields && Float_thousandths(statistics[k - 1], thousandths[k]) &&
                       thousandths[k] < below_eight_digits;
        negative[k] = std::signbit(statistics[k - 1]);
    }
    if (!short_fields) {
        return nullptr;
    }
    std::uint64_t digits[line_fields];
    for (int k = 0; k < line_fields; ++k) {
        digits[k] = Eight_digits(static_cast<std::uint32_t>(thousandths[k]));
    }
    return Place_fields(at, negative, digits);
}

#if defined(__x86_64__)
// The AVX2 version: the seven fields' thousandths and digits in two vectors
// of four 64-bit lanes, by the integer arithmetic of Thousandths, and their
// places as the plain version writes them.

// The magnitude of each lane, a double, in thousandths, and in usual the
// lanes below 10^8 thousandths (all ones), as Thousandths_of_lanes in
// usual_line_avx512.cpp works them out.
DENDSUM_AVX2_TARGET __m256i Thousandths_of_four(__m256i bits, __m256i& usual)
{
    const __m256i one = _mm256_set1_epi64x(1);
    const __m256i exponent = _mm256_and_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x7FF));
    const __m256i shift = _mm256_sub_epi64(_mm256_set1_epi64x(1075), exponent);
    const __m256i mantissa = _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x((std::int64_t{1} << 52) - 1)),
                                             _mm256_set1_epi64x(std::int64_t{1} << 52));
    const __m256i scaled =
        _mm256_sub_epi64(_mm256_slli_epi64(mantissa, 10),
                         _mm256_add_epi64(_mm256_slli_epi64(mantissa, 4), _mm256_slli_epi64(mantissa, 3)));
    // A shift past 63, or below 0 as an unsigned count, gives 0.
    const __m256i truncated = _mm256_srlv_epi64(scaled, shift);
    const __m256i rest = _mm256_sub_epi64(scaled, _mm256_sllv_epi64(truncated, shift));
    const __m256i half = _mm256_sllv_epi64(one, _mm256_sub_epi64(shift, one));
    // rest and half are below 2^63: the signed comparisons hold.
    const __m256i up =
        _mm256_or_si256(_mm256_srli_epi64(_mm256_cmpgt_epi64(rest, half), 63),
                        _mm256_and_si256(_mm256_cmpeq_epi64(rest, half), _mm256_and_si256(truncated, one)));
    const __m256i rounded = _mm256_cmpgt_epi64(exponent, _mm256_set1_epi64x(1075 - 64));
    const __m256i thousandths = _mm256_and_si256(_mm256_add_epi64(truncated, up), rounded);
    usual = _mm256_and_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(1023 + 17), exponent),
                             _mm256_cmpgt_epi64(_mm256_set1_epi64x(below_eight_digits), thousandths));
    return thousandths;
}

// The eight digits of each lane (below 10^8) as Eight_digits gives them.
DENDSUM_AVX2_TARGET __m256i Eight_digits_of_four(__m256i n)
{
    const __m256i high = _mm256_srli_epi64(_mm256_mul_epu32(n, _mm256_set1_epi64x(3518437209)), 45);
    const __m256i low = _mm256_sub_epi64(n, _mm256_mul_epu32(high, _mm256_set1_epi64x(10000)));
    __m256i digits = _mm256_or_si256(high, _mm256_slli_epi64(low, 32));
    const __m256i hundreds = _mm256_srli_epi32(_mm256_mullo_epi32(digits, _mm256_set1_epi32(10486)), 20);
    digits = _mm256_or_si256(
        hundreds,
        _mm256_slli_epi32(_mm256_sub_epi32(digits, _mm256_mullo_epi32(hundreds, _mm256_set1_epi32(100))), 16));
    const __m256i tens = _mm256_srli_epi16(_mm256_mullo_epi16(digits, _mm256_set1_epi16(103)), 10);
    digits = _mm256_or_si256(
        tens, _mm256_slli_epi16(_mm256_sub_epi16(digits, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10))), 8));
    return _mm256_or_si256(digits, _mm256_set1_epi8('0'));
}

DENDSUM_AVX2_TARGET char* Write_usual_line_avx2(char* at, double time, const Row_stats& stats)
{
    // The time and the first three statistics, then the other three and a
    // zero, widened to doubles.
    const __m128 first_four = _mm_loadu_ps(&stats.M_cytosol);
    const __m128 last_two = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&stats.S_submembrane)));
    const __m256d first_values =
        _mm256_blend_pd(_mm256_permute4x64_pd(_mm256_cvtps_pd(first_four), 0x90), _mm256_set1_pd(time), 1);
    const __m256d last_values = _mm256_cvtps_pd(
        _mm_castsi128_ps(_mm_alignr_epi8(_mm_castps_si128(last_two), _mm_castps_si128(first_four), 12)));
    __m256i first_usual;
    __m256i last_usual;
    const __m256i first_thousandths = Thousandths_of_four(_mm256_castpd_si256(first_values), first_usual);
    const __m256i last_thousandths = Thousandths_of_four(_mm256_castpd_si256(last_values), last_usual);
    if (_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_and_si256(first_usual, last_usual))) != 0xF) {
        return nullptr;
    }
    std::uint64_t digits[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(digits), Eight_digits_of_four(first_thousandths));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(digits + 4), Eight_digits_of_four(last_thousandths));
    const int first_signs = _mm256_movemask_pd(first_values);
    const int last_signs = _mm256_movemask_pd(last_values);
    bool negative[line_fields];
    std::uint64_t field_digits[line_fields];
    for (int k = 0; k < line_fields; ++k) {
        negative[k] = (((k < 4 ? first_signs : last_signs << 4) >> k) & 1) != 0;
        field_digits[k] = digits[k];
    }
    return Place_fields(at, negative, field_digits);
}
#endif

static_assert(usual_line_slack >= 8, "Place_digits writes up to eight bytes past a line");

}  // namespace

char* Write_usual_lines_plain(char* at, const double* times, const Row_stats* stats, int count, int& written)
{
    for (written = 0; written < count; ++written) {
        char* const end = Write_usual_line(at, times[written], stats[written]);
        if (end == nullptr) {
            break;
        }
        at = end;
    }
    return at;
}

#if defined(__x86_64__)
DENDSUM_AVX2_TARGET char* Write_usual_lines_avx2(char* at, const double* times, const Row_stats* stats, int count,
                                                 int& written)
{
    for (written = 0; written < count; ++written) {
        char* const end = Write_usual_line_avx2(at, times[written], stats[written]);
        if (end == nullptr) {
            break;
        }
        at = end;
    }
    return at;
}
#endif

std::vector<Usual_lines_version> Vector_usual_lines()
{
    std::vector<Usual_lines_version> versions;
#if defined(__x86_64__)
    if (Processor_runs(Kernel_set::avx2)) {
        versions.push_back({Kernel_set_name(Kernel_set::avx2), Write_usual_lines_avx2});
    }
    if (Processor_runs(Kernel_set::avx512)) {
        versions.push_back({Kernel_set_name(Kernel_set::avx512), Write_usual_lines_avx512});
    }
#endif
    return versions;
}

void Append_field_fast(std::string& out, double value)
{
    char field[longest_short_field];
    const char* const end = Write_field(field, value);
    if (end == nullptr) {
        // A huge value: fixed notation with three decimals gives the digits
        // snprintf gives; the largest double needs 314 characters.
        char digits[320];
        const std::to_chars_result written =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
        out.append(digits, static_cast<std::size_t>(written.ptr - digits));
        return;
    }
    out.append(field, static_cast<std::size_t>(end - field));
}

namespace {

// The line of a record that is not usual, put together here and appended at
// once.
void Append_other_line(std::string& out, double time, const Row_stats& stats)
{
    const float fields[] = {stats.M_cytosol,     stats.S_cytosol,     stats.S_cytosol1,
                            stats.M_submembrane, stats.S_submembrane, stats.S_submembrane1};
    char line[7 * (longest_short_field + separator_length)];
    char* at = Write_field(line, time);
    for (const float value : fields) {
        if (at == nullptr) {
            break;
        }
        std::memcpy(at, field_separator, separator_length);
        at = Write_float_field(at + separator_length, value);
    }
    if (at == nullptr) {
        Append_fields(out, time, stats, Append_field_fast);
        return;
    }
    *at++ = '\n';
    out.append(line, static_cast<std::size_t>(at - line));
}

// The usual lines are written this many at a time into a buffer on the
// stack, which is appended once.
constexpr int lines_at_once = 8;

}  // namespace

void Append_record_lines_fast(std::string& out, const double* times, const Row_stats* stats, int count)
{
#if defined(__x86_64__)
    static const Usual_lines_writer write_usual_lines = Kernels_include(Run_kernels(), Kernel_set::avx512)
                                                            ? Write_usual_lines_avx512
                                                        : Kernels_include(Run_kernels(), Kernel_set::avx2)
                                                            ? Write_usual_lines_avx2
                                                            : Write_usual_lines_plain;
#else
    const Usual_lines_writer write_usual_lines = Write_usual_lines_plain;
#endif
    char lines[lines_at_once * longest_usual_line + usual_line_slack];
    int done = 0;
    while (done < count) {
        const int wanted = count - done < lines_at_once ? count - done : lines_at_once;
        int written;
        const char* const end = write_usual_lines(lines, times + done, stats + done, wanted, written);
        out.append(lines, static_cast<std::size_t>(end - lines));
        done += written;
        if (written < wanted) {
            Append_other_line(out, times[done], stats[done]);
            ++done;
        }
    }
}

void Append_record_line_fast(std::string& out, double time, const Row_stats& stats)
{
    Append_record_lines_fast(out, &time, &stats, 1);
}
