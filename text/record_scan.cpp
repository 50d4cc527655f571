#include "text/scan_kernels.h"
#include "text/text.h"

namespace {

using Scan_function = Record_scan (*)(std::string_view, int, std::uint32_t*, std::uint32_t*);

// The fastest version of the scan that this processor runs.
Scan_function Best_scan()
{
#if defined(__x86_64__)
    return Scan_avx2_usable() ? Scan_avx2 : Scan_sse2;
#elif defined(__aarch64__)
    return Scan_neon;
#else
    return Scan_plain;
#endif
}

}  // namespace

Record_scan Scan_record(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends)
{
    static const Scan_function scan = Best_scan();
    return scan(line, wanted, begins, ends);
}

Record_scan Scan_record_portable(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends)
{
    return Scan_plain(line, wanted, begins, ends);
}

std::vector<Scan_version> Vector_scans()
{
    std::vector<Scan_version> versions;
#if defined(__x86_64__)
    versions.push_back({"SSE2", Scan_sse2});
    if (Scan_avx2_usable()) {
        versions.push_back({"AVX2", Scan_avx2});
    }
#elif defined(__aarch64__)
    versions.push_back({"NEON", Scan_neon});
#endif
    return versions;
}
