/*
 * Routes a record scan to one of several versions that take the same arguments. Scan_record goes
 * through a function pointer that Run_scan picks from the run's kernel set, with the plain version
 * for a set that has no case on this platform. Scan_record_plain bypasses that choice, and
 * Vector_scans pairs the name of each vector version the processor can run with its function.
 */
#include "processor/processor.h"
#include "text/scan_kernels.h"
#include "text/text.h"

namespace {

using Scan_function = Record_scan (*)(std::string_view, int, std::uint32_t*, std::uint32_t*);

// The version of the scan for the run's kernels.
Scan_function Run_scan()
{
    switch (Run_kernels()) {
#if defined(__x86_64__)
    case Kernel_set::avx512:
        return Scan_avx512;
    case Kernel_set::avx2:
        return Scan_avx2;
    case Kernel_set::sse2:
        return Scan_sse2;
#elif defined(__aarch64__)
    case Kernel_set::neon:
        return Scan_neon;
#endif
    default:
        return Scan_plain;
    }
}

}  // namespace

Record_scan Scan_record(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends)
{
    // Chosen on the first call and kept for the process: later calls do not ask Run_kernels again,
    // and C++ lets only one thread run the initialization.
    static const Scan_function scan = Run_scan();
    return scan(line, wanted, begins, ends);
}

Record_scan Scan_record_plain(std::string_view line, int wanted, std::uint32_t* begins, std::uint32_t* ends)
{
    return Scan_plain(line, wanted, begins, ends);
}

std::vector<Scan_version> Vector_scans()
{
    std::vector<Scan_version> versions;
#if defined(__x86_64__)
    versions.push_back({Kernel_set_name(Kernel_set::sse2), Scan_sse2});
    if (Processor_runs(Kernel_set::avx2)) {
        versions.push_back({Kernel_set_name(Kernel_set::avx2), Scan_avx2});
    }
    if (Processor_runs(Kernel_set::avx512)) {
        versions.push_back({Kernel_set_name(Kernel_set::avx512), Scan_avx512});
    }
#elif defined(__aarch64__)
    versions.push_back({Kernel_set_name(Kernel_set::neon), Scan_neon});
#endif
    return versions;
}
