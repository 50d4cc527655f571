// How the fuzz targets read their input bytes: the first byte's two low bits
// give the length (0 to 3) of the quantity that follows it, and the bytes
// after the quantity are the rest (a table, or a header and a record line).
// The rest can also be read as the recipe of words as simulators write
// them, so that the fuzzer reaches every decimal form from any bytes.
#ifndef DENDSUM_FUZZ_FUZZ_INPUT_H
#define DENDSUM_FUZZ_FUZZ_INPUT_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

struct Fuzz_input {
    std::string quantity;
    std::string_view rest;
};

inline Fuzz_input Split_fuzz_input(const std::uint8_t* data, std::size_t size)
{
    Fuzz_input input;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.empty()) {
        return input;
    }
    const std::size_t length = std::min<std::size_t>(bytes[0] & 3, bytes.size() - 1);
    // A command-line argument ends at its first NUL byte.
    const std::string_view quantity = bytes.substr(1, length);
    input.quantity = std::string(quantity.substr(0, quantity.find('\0')));
    input.rest = bytes.substr(1 + length);
    return input;
}

// The bytes of a recipe, taken one at a time; 0 once they run out.
struct Recipe {
    std::string_view bytes;
    std::size_t at = 0;
};

inline bool Recipe_left(const Recipe& recipe)
{
    return recipe.at < recipe.bytes.size();
}

inline unsigned Take(Recipe& recipe, unsigned choices)
{
    const unsigned byte = Recipe_left(recipe) ? static_cast<unsigned char>(recipe.bytes[recipe.at++]) : 0;
    return byte % choices;
}

constexpr unsigned simulator_forms = 9;

// A value of either sign spread over ten to the -powers to +powers.
inline double Recipe_value(Recipe& recipe, int powers)
{
    const unsigned mantissa = Take(recipe, 256) | Take(recipe, 256) << 8 | Take(recipe, 256) << 16;
    const int power = static_cast<int>(Take(recipe, static_cast<unsigned>(2 * powers + 1))) - powers;
    const double value = mantissa / 16777216.0 * 10.0 * std::pow(10.0, power);
    return Take(recipe, 2) == 0 ? value : -value;
}

// A decimal put together from the recipe: a sign or none, leading zeros, 1
// to 20 significant digits (sometimes next to 2^53 or 2^64), trailing zeros,
// a point anywhere or none, and an exponent of "e" or "E" from -30 to 30,
// zero-padded or not, or none.
inline std::string Recipe_decimal(Recipe& recipe)
{
    const unsigned shape = Take(recipe, 256);
    std::string word = (shape & 3) == 1 ? "-" : (shape & 3) == 2 ? "+" : "";
    std::string digits(Take(recipe, 4) == 0 ? Take(recipe, 21) : Take(recipe, 2), '0');
    const unsigned significant = 1 + Take(recipe, 24);
    if (significant == 21) {
        // Next to 2^53, the largest integer converted directly.
        digits += std::to_string((std::uint64_t{1} << 53) - 4 + Take(recipe, 8));
    } else if (significant > 21) {
        // Twenty digits next to 2^64, where 64 bits wrap around.
        digits += "18446744073709551" + std::to_string(500 + Take(recipe, 256));
    } else {
        digits += static_cast<char>('1' + Take(recipe, 9));
        for (unsigned i = 1; i < significant; ++i) {
            digits += static_cast<char>('0' + Take(recipe, 10));
        }
    }
    digits.append(Take(recipe, 3) == 0 ? Take(recipe, 8) : 0, '0');
    const unsigned point = Take(recipe, static_cast<unsigned>(digits.size()) + 2);
    if (point > 0) {
        digits.insert(point - 1, 1, '.');
    }
    word += digits;
    if ((shape & 4) != 0) {
        const int power = static_cast<int>(Take(recipe, 61)) - 30;
        word += (shape & 8) != 0 ? 'E' : 'e';
        word += power < 0 ? "-" : (shape & 16) != 0 ? "+" : "";
        std::string exponent = std::to_string(power < 0 ? -power : power);
        const std::size_t width = (shape & 32) != 0 ? 2 + Take(recipe, 4) : 0;
        if (exponent.size() < width) {
            exponent.insert(0, width - exponent.size(), '0');
        }
        word += exponent;
    }
    return word;
}

// A word of one of the forms simulators write: printf's "%.4f" (signed),
// "%g", "%.8e", "%.17g", "%E", "%+.3e", "%.6f" with its trailing zeros
// stripped, an integer, or a decimal put together digit by digit.
inline std::string Recipe_word(Recipe& recipe, unsigned form)
{
    char text[64];
    switch (form) {
    case 0:
        std::snprintf(text, sizeof text, "%.4f", Recipe_value(recipe, 2));
        break;
    case 1:
        std::snprintf(text, sizeof text, "%g", Recipe_value(recipe, 30));
        break;
    case 2:
        std::snprintf(text, sizeof text, "%.8e", Recipe_value(recipe, 30));
        break;
    case 3:
        std::snprintf(text, sizeof text, "%.17g", Recipe_value(recipe, 30));
        break;
    case 4:
        std::snprintf(text, sizeof text, "%E", Recipe_value(recipe, 30));
        break;
    case 5:
        std::snprintf(text, sizeof text, "%+.3e", Recipe_value(recipe, 30));
        break;
    case 6: {
        std::snprintf(text, sizeof text, "%.6f", Recipe_value(recipe, 6));
        std::string stripped = text;
        stripped.erase(stripped.find_last_not_of('0') + 1);
        if (stripped.back() == '.') {
            stripped.pop_back();
        }
        return stripped;
    }
    case 7:
        std::snprintf(text, sizeof text, "%.0f", std::trunc(Recipe_value(recipe, 3)));
        break;
    default:
        return Recipe_decimal(recipe);
    }
    return text;
}

// Reports a broken invariant and stops, so that libFuzzer keeps the input.
inline void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

#endif
