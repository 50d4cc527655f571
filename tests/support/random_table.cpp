// Writes a random table that the summary pass reads to its end: a header and
// records of the random tests' generator, leaving out the empty records and
// those of the wrong length. Prints the quantity to summarise.
//
//   random_table SEED RECORDS OUTPUT
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "run/run.h"
#include "support/random_records.h"
#include "text/text.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: random_table SEED RECORDS OUTPUT\n");
        return 2;
    }
    Random random{std::strtoull(argv[1], nullptr, 10)};
    const int records = std::atoi(argv[2]);
    std::string quantity;
    while (quantity.empty()) {
        quantity = Pick(random, quantities);
    }
    const int names = Below(random, 4) == 0 ? Below(random, 300) : Below(random, 12);
    const std::string header = Header(random, quantity, names);
    const Column_plan plan = Plan_columns(header, quantity);
    std::ofstream table(argv[3], std::ios::binary);
    table << header << '\n';
    for (int written = 0; written < records;) {
        const std::string record = Record(random, plan.nmembers);
        if (!record.empty() && NTokens(record, " ") == plan.nmembers) {
            table << record << '\n';
            ++written;
        }
    }
    table.close();
    if (!table) {
        std::fprintf(stderr, "random_table: Can't write: %s\n", argv[3]);
        return 1;
    }
    std::printf("%s\n", quantity.c_str());
    return 0;
}
