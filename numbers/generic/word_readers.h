// The scalar word readers, one word at a time. Included once for each
// instruction set the readers are built for, inside a namespace of its own.
// The includer includes <cstdint>, <cstring>, <string>,
// numbers/decimal_constants.h, numbers/nearest_double.h and
// numbers/library_value.h (Library_value,
// built for every processor, is called only for the rare words that no
// reader here converts), and defines WORD_TARGET, the function attribute for
// that instruction set (or nothing), so that code built for the wider
// instructions never calls into code built without them per word. It needs
// no primitives. It gives Exact_value, Decimal_value, Eight_digits_value,
// Short_decimal, Scalar_decimal, Scalar_or_library_value and Word_value_of.

// mantissa times ten to the power, when one correctly rounded operation
// gives it: the mantissa is an integer a double holds exactly and the power
// is within 22 of 0. A zero mantissa is zero whatever the power.
[[gnu::always_inline]] inline WORD_TARGET bool Exact_value(std::uint64_t mantissa, int power, bool negative,
                                                           double& value)
{
    if (mantissa == 0) {
        power = 0;
    } else if (mantissa > exact_integer_limit || power < -22 || power > 22) {
        return false;
    }
    const double m = static_cast<double>(mantissa);
    const double magnitude = power >= 0 ? m * exact_powers_of_ten[power] : m / exact_powers_of_ten[-power];
    value = negative ? -magnitude : magnitude;
    return true;
}

// mantissa times ten to the power as strtod rounds it: Exact_value where it
// applies, else Nearest_double. False, with nothing stored, where neither
// gives it.
[[gnu::always_inline]] inline WORD_TARGET bool Decimal_value(std::uint64_t mantissa, int power, bool negative,
                                                             double& value)
{
    return Exact_value(mantissa, power, negative, value) || Nearest_double(mantissa, power, negative, value);
}

// Whether each of the eight bytes of chunk is a digit.
[[gnu::always_inline]] inline WORD_TARGET bool Eight_digits(std::uint64_t chunk)
{
    return ((chunk & Repeated_byte(0xF0)) | (((chunk + Repeated_byte(0x06)) & Repeated_byte(0xF0)) >> 4)) ==
           Repeated_byte(0x33);
}

// The number that eight digit bytes (or zero bytes, as leading zeros) write,
// the lowest byte the most significant digit.
[[gnu::always_inline]] inline WORD_TARGET std::uint64_t Eight_digits_value(std::uint64_t chunk)
{
    std::uint64_t v = chunk & Repeated_byte(0x0F);
    v = (v * (10 * 256 + 1)) >> 8;
    v = ((v & 0x00FF00FF00FF00FFULL) * (100 * 65536 + 1)) >> 16;
    return ((v & 0x0000FFFF0000FFFFULL) * (10000 * 4294967296ULL + 1)) >> 32;
}

// A plain decimal of one to eight characters after an optional sign, such as
// "1.234567", converted as one eight-byte word when the line holds eight bytes
// from the first digit on.
[[gnu::always_inline]] inline WORD_TARGET bool Short_decimal(const char* begin, const char* end, const char* limit,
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
    const std::uint64_t high_nibbles = Repeated_byte(0xF0) & digit_bytes;
    const std::uint64_t digit_high_nibbles = Repeated_byte(0x30) & digit_bytes;
    if (digit_bytes == 0 || (chunk & high_nibbles) != digit_high_nibbles ||
        ((chunk + Repeated_byte(6)) & high_nibbles) != digit_high_nibbles) {
        return false;
    }
    const double magnitude = static_cast<double>(Eight_digits_value(chunk)) / exact_powers_of_ten[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

// The digits from p on, the first 19 of them as an integer in mantissa, which
// holds digits digits already; counts them all in digits, and gives the
// first byte that is not a digit. Eight at a time while they fit.
WORD_TARGET const char* Read_digits(const char* p, const char* end, std::uint64_t& mantissa, int& digits)
{
    while (end - p >= 8 && digits <= 19 - 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        if (!Eight_digits(chunk)) {
            break;
        }
        mantissa = mantissa * 100000000 + Eight_digits_value(chunk);
        digits += 8;
        p += 8;
    }
    for (; p != end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (digit >= 10) {
            break;
        }
        if (++digits <= 19) {
            mantissa = mantissa * 10 + digit;
        }
    }
    return p;
}

// The zeros from p on, the first byte that is not one.
WORD_TARGET const char* Skip_zeros(const char* p, const char* end)
{
    while (p != end && *p == '0') {
        ++p;
    }
    return p;
}

// A decimal such as "-58.0184", "4.66628e-05", "+2.95363123E+04" or
// "1.234567890123456789e-05": an optional sign, digits with an optional
// point (at least one digit), and an optional exponent of "e" or "E", an
// optional sign and one to four digits; nothing else. Its value is
// Decimal_value's when it has at most 19 digits from the first that is not
// zero on.
WORD_TARGET bool Scalar_decimal(const char* begin, const char* end, double& value)
{
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) {
        ++p;
    }
    // Leading zeros add nothing to the mantissa, nor to its 19 digits.
    const char* const whole = p;
    p = Skip_zeros(p, end);
    bool zeros = p != whole;
    std::uint64_t mantissa = 0;
    int digits = 0;
    p = Read_digits(p, end, mantissa, digits);
    int power = 0;
    if (p != end && *p == '.') {
        const char* const fraction = p + 1;
        p = digits == 0 ? Skip_zeros(fraction, end) : fraction;
        zeros = zeros || p != fraction;
        p = Read_digits(p, end, mantissa, digits);
        power = -static_cast<int>(p - fraction);
    }
    if ((digits == 0 && !zeros) || digits > 19) {
        return false;
    }
    if (p != end && (*p | 0x20) == 'e') {
        ++p;
        const bool negative_exponent = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+')) {
            ++p;
        }
        std::uint64_t exponent = 0;
        int exponent_digits = 0;
        p = Read_digits(p, end, exponent, exponent_digits);
        if (exponent_digits == 0 || exponent_digits > 4) {
            return false;
        }
        power += negative_exponent ? -static_cast<int>(exponent) : static_cast<int>(exponent);
    }
    if (p != end) {
        return false;
    }
    return Decimal_value(mantissa, power, negative, value);
}

// Scalar_decimal's value of a word, or the library's: kept inline in the
// parsing loops; the rare other words go out of line.
[[gnu::always_inline]] inline WORD_TARGET double Scalar_or_library_value(const char* begin, const char* end,
                                                                         std::string& spare)
{
    double value;
    if (Scalar_decimal(begin, end, value)) {
        return value;
    }
    return Library_value(begin, end, spare);
}

// A word's value, Short_decimal tried first: how the plain reader reads
// every word and the SSE2 one each word it does not read as one of a pair.
[[gnu::always_inline]] inline WORD_TARGET double Word_value_of(const char* begin, const char* end, const char* limit,
                                                               std::string& spare)
{
    double value;
    if (Short_decimal(begin, end, limit, value)) {
        return value;
    }
    return Scalar_or_library_value(begin, end, spare);
}
