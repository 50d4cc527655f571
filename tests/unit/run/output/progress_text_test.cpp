// The numbers of the progress line, for inputs of known and unknown size.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "run/output/progress.h"

namespace {

TEST(Progress_text, ShowsPercentAndTimeLeftOnlyForAKnownSize)
{
    struct Text_case {
        std::uint64_t bytes_read;
        std::uint64_t total_bytes;
        double seconds;
        const char* text;
    } const cases[] = {
        {5000000, 0, 2.0, "5.0 MB, 2.5 MB/s"},
        {250000000, 1000000000, 1.0, " 25% of 1000.0 MB, 250.0 MB/s, 0:03 left"},
        {999999999, 1000000000, 4.0, " 99% of 1000.0 MB, 250.0 MB/s, 0:00 left"},
        {1000000000, 1000000000, 4.0, "100% of 1000.0 MB, 250.0 MB/s, 0:00 left"},
        // A table that grew while it was read: no more than 100%, nothing left.
        {2000000000, 1000000000, 1.0, "100% of 1000.0 MB, 2000.0 MB/s, 0:00 left"},
        {1000000, 10000000000, 1.0, "  0% of 10000.0 MB, 1.0 MB/s, 2:46:39 left"},
        {90000000, 100000000, 1.5, " 90% of 100.0 MB, 60.0 MB/s, 0:00 left"},
        {30000000, 100000000, 1.0, " 30% of 100.0 MB, 30.0 MB/s, 0:02 left"},
        {10000000, 100000000, 1.0, " 10% of 100.0 MB, 10.0 MB/s, 0:09 left"},
        {1000000, 100000000, 1.0, "  1% of 100.0 MB, 1.0 MB/s, 1:39 left"},
        // Nothing read yet: no rate to tell the time left from.
        {0, 100000000, 1.0, "  0% of 100.0 MB, 0.0 MB/s"},
        {0, 0, 0.0, "0.0 MB, 0.0 MB/s"},
    };
    for (const Text_case& c : cases) {
        EXPECT_EQ(Progress_text(c.bytes_read, c.total_bytes, c.seconds), c.text)
            << c.bytes_read << " of " << c.total_bytes << " in " << c.seconds << " s";
    }
}

}  // namespace
