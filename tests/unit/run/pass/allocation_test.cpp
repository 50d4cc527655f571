// The summary pass allocates nothing per record once it has started: the
// fast record path and the line formatter reuse their storage.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "run/pass/record.h"
#include "run/run.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Out of line, so that the compiler does not pair the new with the free of
// the delete below and warn about mismatched functions.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

TEST(SummaryPass, AllocatesNothingPerRecord)
{
    std::string header = "time cell_soma_Ca";
    // Words of two widths, which the scan takes word by word; and words of
    // one fixed format, converted as a spaced stretch up to the odd words.
    std::string mixed = "0.0250 1.5";
    std::string fixed = "0.0250 1.5";
    for (int i = 0; i < 300; ++i) {
        header += " d" + std::to_string(i) + "_dendrite_submembrane_Ca d" + std::to_string(i) + "_dendrite_cytosol_Ca";
        mixed += " 1." + std::to_string(100000 + i) + " 2.5";
        fixed += " 1." + std::to_string(100000 + i) + " 2.500000";
    }
    // Odd words that leave the plain decimal path: a word for strtod, a NaN, a tab.
    mixed += " 1e3 nan\t0x1p-3 4.5";
    fixed += " 1e3 nan\t0x1p-3 4.5";
    header += " a_dendrite_cytosol_Ca b_dendrite_cytosol_Ca c_dendrite_cytosol_Ca";
    const Column_plan plan = Plan_columns(header, "Ca");
    for (const std::string& record : {mixed, fixed}) {
        SCOPED_TRACE(record.substr(0, 40));
        Record_scratch scratch;
        Prepare_scratch(plan, scratch);
        std::string out;
        ASSERT_EQ(Summarise_record(record, plan, scratch, out), Record_verdict::accepted);

        const long before = allocations.load();
        for (int i = 0; i < 1000; ++i) {
            out.clear();
            ASSERT_EQ(Summarise_record(record, plan, scratch, out), Record_verdict::accepted);
        }
        EXPECT_EQ(allocations.load() - before, 0);
    }
}

}  // namespace
