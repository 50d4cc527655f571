// The number readers in plain C++, one word at a time: Fast_word_value, and
// Parse_words_plain, the twin every vector version of Parse_words must equal.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "numbers/decimal_constants.h"
#include "numbers/library_value.h"
#include "numbers/nearest_double.h"
#include "numbers/numbers.h"

namespace {

namespace plain {

#define WORD_TARGET
#include "numbers/generic/word_readers.h"
#undef WORD_TARGET

}  // namespace plain

}  // namespace

double Fast_word_value(const char* begin, const char* end, const char* limit, std::string& spare)
{
    return plain::Word_value_of(begin, end, limit, spare);
}

void Parse_words_plain(std::string_view line, const std::uint32_t* begins, const std::uint32_t* ends, int count,
                       double* values, Word_scratch& scratch)
{
    const char* const data = line.data();
    const char* const limit = data + line.size();
    for (int i = 0; i < count; ++i) {
        values[i] = plain::Word_value_of(data + begins[i], data + ends[i], limit, scratch.spare);
    }
}
