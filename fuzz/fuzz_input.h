// How the fuzz targets read their input bytes: the first byte's two low bits
// give the length (0 to 3) of the quantity that follows it, and the bytes
// after the quantity are the rest (a table, or a header and a record line).
#ifndef DENDSUM_FUZZ_FUZZ_INPUT_H
#define DENDSUM_FUZZ_FUZZ_INPUT_H

#include <algorithm>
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

// Reports a broken invariant and stops, so that libFuzzer keeps the input.
inline void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

#endif
