// The vector intrinsics of this processor, for every kernel file: include
// this, never <immintrin.h> or <arm_neon.h> directly, so that the compiler's
// quirks with them are handled once, here.
#ifndef DENDSUM_PROCESSOR_INTRINSICS_H
#define DENDSUM_PROCESSOR_INTRINSICS_H

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics start the results of their unmasked forms from
// a deliberately undefined vector, which its uninitialised-use checks report
// wherever they are inlined. The diagnostics belong to the header's lines, so
// silencing them around the inclusion silences them at every call.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

#if defined(__aarch64__)
#include <arm_neon.h>
#endif

#endif
