// Tells how the page cache holds a file: maps it read-only at an address
// aligned to 2 MiB, counts the pages resident before any is touched
// (mincore), touches one byte of every 4 KiB page, and reads from the
// mapping's entry in /proc/self/smaps how many of its bytes the kernel
// mapped with 2 MiB pages (FilePmdMapped), which it does only for the parts
// of the file the page cache holds in 2 MiB pages. Writes
// "SIZE RESIDENT_BYTES PMD_BYTES" to standard output.
//
//   page_layout FILE
//
// Touching a page that is not resident reads it in, in whatever pages the
// kernel then picks: RESIDENT_BYTES below SIZE says that happened.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t small_page = 4096;
constexpr std::size_t large_page = 2u << 20;

std::size_t Resident_bytes(void* start, std::size_t size)
{
    std::vector<unsigned char> resident((size + small_page - 1) / small_page);
    if (mincore(start, size, resident.data()) != 0) {
        return 0;
    }
    std::size_t pages = 0;
    for (const unsigned char page : resident) {
        pages += page & 1u;
    }
    return pages * small_page < size ? pages * small_page : size;
}

// Reads one byte of every 4 KiB page; volatile, so no read is dropped.
void Touch_pages(const volatile unsigned char* start, std::size_t size)
{
    for (std::size_t offset = 0; offset < size; offset += small_page) {
        static_cast<void>(start[offset]);
    }
}

// The FilePmdMapped line, in bytes, of the mapping that starts at start.
bool Pmd_mapped_bytes(const void* start, std::size_t& bytes)
{
    std::ifstream smaps("/proc/self/smaps");
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%lx-", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(start)));
    std::string line;
    bool in_mapping = false;
    while (std::getline(smaps, line)) {
        if (line.compare(0, std::strlen(prefix), prefix) == 0) {
            in_mapping = true;
        } else if (in_mapping && line.compare(0, 14, "FilePmdMapped:") == 0) {
            bytes = std::stoul(line.substr(14)) * 1024;
            return true;
        }
    }
    return false;
}

// A read-only mapping of the file at an address that is a multiple of
// 2 MiB, so that its 2 MiB pages can be mapped as such.
void* Map_aligned(int descriptor, std::size_t size)
{
    void* const reserved = mmap(nullptr, size + large_page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED) {
        return MAP_FAILED;
    }
    const auto misalignment = reinterpret_cast<std::uintptr_t>(reserved) % large_page;
    char* const aligned = static_cast<char*>(reserved) + (misalignment == 0 ? 0 : large_page - misalignment);
    return mmap(aligned, size, PROT_READ, MAP_SHARED | MAP_FIXED, descriptor, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: page_layout FILE\n");
        return 2;
    }
    const char* const name = argv[1];
    const int descriptor = open(name, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0) {
        std::fprintf(stderr, "page_layout: cannot open %s: %s\n", name, std::strerror(errno));
        return 1;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size == 0) {
        std::printf("0 0 0\n");
        return 0;
    }
    void* const start = Map_aligned(descriptor, size);
    if (start == MAP_FAILED) {
        std::fprintf(stderr, "page_layout: cannot map %s: %s\n", name, std::strerror(errno));
        return 1;
    }
    const std::size_t resident = Resident_bytes(start, size);
    Touch_pages(static_cast<const volatile unsigned char*>(start), size);
    std::size_t pmd_bytes = 0;
    if (!Pmd_mapped_bytes(start, pmd_bytes)) {
        std::fprintf(stderr, "page_layout: no FilePmdMapped for the mapping of %s in /proc/self/smaps\n", name);
        return 1;
    }
    std::printf("%zu %zu %zu\n", size, resident, pmd_bytes);
    return 0;
}
