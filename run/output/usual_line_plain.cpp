// The usual record lines in standard C++, the twin the vector versions are
// tested against: one field at a time in 64-bit integers.
#include <cmath>
#include <cstdint>

#include "run/output/eight_digits.h"
#include "run/output/usual_line.h"

#define DENDSUM_LINE_TARGET
#include "run/output/generic/usual_lines.h"

namespace {

// Index 0 of negative is the time's sign and index k that of statistics[k - 1], the numbering
// every later array of the kernel uses.
struct Plain_fields {
    double time;
    float statistics[line_fields - 1];
    bool negative[line_fields];
};

struct Plain_kernel {
    static Plain_fields Load(double time, const Row_stats& stats)
    {
        Plain_fields fields{time,
                            {stats.M_cytosol, stats.S_cytosol, stats.S_cytosol1, stats.M_submembrane,
                             stats.S_submembrane, stats.S_submembrane1},
                            {}};
        // signbit is also true for -0.0, which a comparison with zero would miss.
        fields.negative[0] = std::signbit(time);
        for (int k = 1; k < line_fields; ++k) {
            fields.negative[k] = std::signbit(fields.statistics[k - 1]);
        }
        return fields;
    }

    struct Rounded {
        std::uint64_t thousandths[line_fields];
    };

    // Sets usual to true only when every field converts and stays under below_eight_digits. The &&
    // stops converting at the first field that fails and leaves the later entries of thousandths
    // unset, so the result may be read only when usual is true.
    static Rounded Round(const Plain_fields& fields, bool& usual)
    {
        Rounded rounded;
        usual = Thousandths(fields.time, rounded.thousandths[0]) && rounded.thousandths[0] < below_eight_digits;
        for (int k = 1; k < line_fields; ++k) {
            usual = usual && Float_thousandths(fields.statistics[k - 1], rounded.thousandths[k]) &&
                    rounded.thousandths[k] < below_eight_digits;
        }
        return rounded;
    }

    struct Digits {
        std::uint64_t digits[line_fields];
    };

    static Digits Digits_of(const Rounded& rounded)
    {
        Digits digits;
        for (int k = 0; k < line_fields; ++k) {
            // Narrowing to 32 bits relies on Round's limit: a number of eight digits, at most
            // 99999999, fits.
            digits.digits[k] = Eight_digits(static_cast<std::uint32_t>(rounded.thousandths[k]));
        }
        return digits;
    }

    // The thousandths are unsigned, so the signs come from the loaded fields, not from the digits.
    static char* Place(char* at, const Plain_fields& fields, const Digits& digits)
    {
        return Place_fields(at, fields.negative, digits.digits);
    }
};

}  // namespace

char* Write_usual_lines_plain(char* at, const double* times, const Row_stats* stats, int count, int& written)
{
    return Write_usual_lines<Plain_kernel>(at, times, stats, count, written);
}
