// The vector readers' long words: decimals of 17 to 32 characters after an
// optional sign, as "%.17g" and "%.18e" write doubles, found out by the
// classes of their bytes and their mantissa's digits converted side by
// side, read once. Included once for each instruction set of the vector
// readers, inside a namespace of its own, after
// numbers/generic/word_readers.h, whose Decimal_value and
// Scalar_or_library_value it uses. The includer includes
// numbers/long_word.h, defines WORD_TARGET and, before the inclusion, these
// primitives:
//   Long_classes Long_classes_of(const char* at);
//     the classes of the 32 bytes from at;
//   Long_groups Long_groups_of(const char* at, int mantissa_end, int point);
//     the digits of the mantissa that ends at byte mantissa_end of the
//     word at at, without its point at byte point (or none, where point is
//     mantissa_end), right-aligned: zeros before them. Reads the 33 bytes
//     before at + mantissa_end.
// It gives Long_decimal and Long_or_library_value.

// The value of the exponent digits that end the word at end, count of them
// (one to four), read as one four-byte integer from end - 4 on.
[[gnu::always_inline]] inline WORD_TARGET int Exponent_digits_value(const char* end, int count)
{
    std::uint32_t chunk;
    std::memcpy(&chunk, end - 4, 4);
    // The bytes before the digits become leading zeros.
    chunk &= 0x0F0F0F0FU << (8 * (4 - count));
    chunk = (chunk * 10 + (chunk >> 8)) & 0x00FF00FF;
    return static_cast<int>((chunk & 0xFF) * 100 + (chunk >> 16));
}

// Scalar_decimal's value of a word of shortest_long_word to
// longest_long_word characters after its sign, with the 32 bytes from its
// first digit on and the 33 before its exponent in the line (from data up
// to limit), and 4 before its end. False, with nothing stored, where the line does not hold them,
// where the word has another form, more than 19 digits from the first that
// is not zero on, or a value Decimal_value does not give.
[[gnu::always_inline]] inline WORD_TARGET bool Long_decimal(const char* begin, const char* end, const char* data,
                                                            const char* limit, double& value)
{
    const bool negative = *begin == '-';
    const char* const at = begin + (negative || *begin == '+' ? 1 : 0);
    const std::ptrdiff_t length = end - at;
    if (length < shortest_long_word || length > longest_long_word || limit - at < longest_long_word ||
        at - data < longest_long_word + 1) {
        return false;
    }
    const int size = static_cast<int>(length);
    const Long_classes classes = Long_classes_of(at);
    // The mantissa: digits up to the exponent's "e" (or the end), one point at most among them.
    const auto below = [](int bytes)
                           WORD_TARGET { return static_cast<std::uint32_t>((std::uint64_t{1} << bytes) - 1); };
    const std::uint32_t in_word = below(size);
    const std::uint32_t exponents = classes.exponents & in_word;
    const std::uint32_t points = classes.points & in_word;
    const int mantissa_end = __builtin_ctzll(exponents | (std::uint64_t{1} << size));
    const std::uint32_t mantissa_bytes = below(mantissa_end);
    if (((exponents & (exponents - 1)) | (points & (points - 1)) | (points & ~mantissa_bytes) |
         (((classes.digits | points) & mantissa_bytes) ^ mantissa_bytes)) != 0) {
        return false;
    }
    const int point = points != 0 ? __builtin_ctz(points) : mantissa_end;
    int power = points != 0 ? point + 1 - mantissa_end : 0;
    if (mantissa_end != size) {
        // "e", an optional sign, and one to four digits to the end.
        const int sign_at = mantissa_end + 1;
        const int exponent_at = sign_at + static_cast<int>((std::uint64_t{classes.signs} >> sign_at) & 1);
        const int exponent_digits = size - exponent_at;
        const std::uint32_t digit_bytes = in_word & ~below(exponent_at);
        if (static_cast<unsigned>(exponent_digits - 1) > 3 || (classes.digits & digit_bytes) != digit_bytes) {
            return false;
        }
        const int exponent = Exponent_digits_value(end, exponent_digits);
        power += at[sign_at] == '-' ? -exponent : exponent;
    }
    const Long_groups groups = Long_groups_of(at, mantissa_end, point);
    // Below 10^19 the mantissa fits in 64 bits: no digit in the first eight
    // places, at most three in the next eight.
    const std::uint64_t second = groups.first >> 32;
    if (static_cast<std::uint32_t>(groups.first) != 0 || second >= 1000) {
        return false;
    }
    const std::uint64_t mantissa = (second * 100000000 + (groups.last & 0xFFFFFFFF)) * 100000000 + (groups.last >> 32);
    return Decimal_value(mantissa, power, negative, value);
}

// A word's value: Long_decimal's for a long word where it gives one, else
// Scalar_or_library_value's.
[[gnu::always_inline]] inline WORD_TARGET double
Long_or_library_value(const char* begin, const char* end, const char* data, const char* limit, std::string& spare)
{
    double value;
    if (end - begin >= shortest_long_word && Long_decimal(begin, end, data, limit, value)) {
        return value;
    }
    return Scalar_or_library_value(begin, end, spare);
}
