// The copy floor: what reading a table out of the page cache costs, with no
// work on its bytes. read()s the file 64 KiB at a time into one buffer and
// reads one byte of every 4 KiB of it, as any reader of the table must at
// least do, and prints only those bytes' sum, which nothing uses.
//
//   copy_floor FILE
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t read_size = 64u << 10;
constexpr std::size_t page_size = 4096;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: copy_floor FILE\n");
        return 2;
    }
    const char* const name = argv[1];
    const int descriptor = open(name, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        std::fprintf(stderr, "copy_floor: cannot open %s: %s\n", name, std::strerror(errno));
        return 1;
    }
    std::vector<unsigned char> buffer(read_size);
    unsigned long sum = 0;
    for (;;) {
        const ssize_t got = read(descriptor, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            std::fprintf(stderr, "copy_floor: cannot read %s: %s\n", name, std::strerror(errno));
            return 1;
        }
        if (got == 0) {
            break;
        }
        for (std::size_t offset = 0; offset < static_cast<std::size_t>(got); offset += page_size) {
            sum += buffer[offset];
        }
    }
    close(descriptor);
    std::printf("%lu\n", sum);
    return 0;
}
