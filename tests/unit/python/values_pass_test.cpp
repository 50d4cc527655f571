// The Python module's values pass (Run_values_pass) against the
// straightforward way: the header told apart at spaces, the column rule's
// positions, each record's words taken by the reference path and each
// value strtod's, made a float. Random tables of many number forms and odd
// words, layouts whose selections are sparse, overlap, start before the
// first dendrite column or are empty, records that end in CRLF, an empty
// line or an incomplete record in the middle, one thread and eight, and a
// gzip-compressed table. The records and the ending are also those of the
// module's summary pass over the same table.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "columns/columns.h"
#include "common/common.h"
#include "python/column_buffers.h"
#include "python/module_passes.h"
#include "run/pass/pass.h"
#include "support/files.h"
#include "support/random_records.h"
#include "text/text.h"

namespace {

// What the values pass should find, the straightforward way.
struct Expected {
    Token_list names;
    Index_list positions;
    std::vector<double> time;
    std::vector<float> values;  // records x positions, row after row
    Rows_end end = Rows_end::table_end;
};

std::vector<std::string> Lines_of(const std::string& table)
{
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < table.size()) {
        std::size_t end = table.find('\n', begin);
        if (end == std::string::npos) {
            end = table.size();
        }
        lines.push_back(table.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

Expected Reference_values(const std::string& table, const std::string& quantity, const std::string& kind)
{
    Expected expected;
    const std::vector<std::string> lines = Lines_of(table);
    Token_list header;
    if (!lines.empty()) {
        Tokenizer(lines[0], header, " ");
    }
    const int nmembers = static_cast<int>(header.size());
    expected.positions.resize(static_cast<std::size_t>(Get_ncomps(header, kind, quantity, nmembers)));
    Index_matrix(expected.positions, header, nmembers, kind, quantity);
    for (const int position : expected.positions) {
        expected.names.push_back(header[static_cast<std::size_t>(position)]);
    }
    Token_list words;
    for (std::size_t l = 1; l < lines.size(); ++l) {
        const std::string& line = lines[l];
        if (line.empty()) {
            expected.end = Rows_end::empty_line;
            break;
        }
        if (NTokens(line, " ") != nmembers) {
            expected.end = Rows_end::incomplete;
            break;
        }
        Token_matrix(words, line, nmembers);
        expected.time.push_back(std::strtod(words[0].c_str(), nullptr));
        for (const int position : expected.positions) {
            expected.values.push_back(
                static_cast<float>(std::strtod(words[static_cast<std::size_t>(position)].c_str(), nullptr)));
        }
    }
    return expected;
}

// The header's names: "time", then for each name of the layout its own
// column, each compartment with the layout's kinds.
struct Layout {
    const char* what;
    std::vector<std::string> names;
};

// A dendrite of compartments whose names are made by name(i, kind).
template <typename Name>
std::vector<std::string> Compartments(int count, Name name)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        for (const char* kind : {"submembrane", "cytosol"}) {
            names.push_back(name(i, kind));
        }
    }
    return names;
}

std::string Compartment(int i, const char* kind, const std::string& quantity)
{
    return "cell_dendrite_" + std::to_string(i) + "_" + kind + "_" + quantity;
}

std::vector<Layout> Layouts(int compartments)
{
    std::vector<Layout> layouts;
    // Ca and CaB one after the other; a soma column of each first.
    std::vector<std::string> blocks = {"cell_soma_Ca", "cell_soma_CaB"};
    for (const char* quantity : {"Ca", "CaB"}) {
        for (const std::string& name :
             Compartments(compartments, [&](int i, const char*kind) { return Compartment(i, kind, quantity); })) {
            blocks.push_back(name);
        }
    }
    layouts.push_back({"blocks", blocks});
    // The quantities alternate compartment by compartment: every kind's
    // columns are sparse.
    layouts.push_back({"interleaved", Compartments(compartments, [](int i, const char* kind) {
                           return Compartment(i, kind, i % 2 == 0 ? "Ca" : "CaB");
                       })});
    // Cytosol columns of the soma before the first dendrite column, and a
    // column of two kinds at once.
    std::vector<std::string> before = {"cell_soma_cytosol_Ca", "cell_axon_cytosol_Ca", "cell_soma_Na"};
    for (const std::string& name : Compartments(compartments, [](int i, const char*kind) {
             return i % 5 == 3 ? "cell_dendrite_" + std::to_string(i) + "_submembrane_cytosol_Ca"
                               : Compartment(i, kind, "Ca");
         })) {
        before.push_back(name);
    }
    before.emplace_back("cell_spine_submembrane_Ca");
    layouts.push_back({"selections outside the dendrite", before});
    // No submembrane column: dendrite and cytosol columns alone.
    std::vector<std::string> no_submembrane;
    for (int i = 0; i < compartments; ++i) {
        no_submembrane.push_back(Compartment(i, "cytosol", "Ca"));
        no_submembrane.push_back("cell_dendrite_" + std::to_string(i) + "_Ca");
    }
    layouts.push_back({"no submembrane", no_submembrane});
    return layouts;
}

enum class Ending { whole, empty_line, incomplete_record };

// A record of words tokens at spaces, in the table's format, with other
// white space inside some tokens.
std::string Record_of(Random& random, const Format& format, int words, bool crlf)
{
    std::string record = Formatted_number(random, format);
    for (int i = 1; i < words; ++i) {
        record += Spaces(random);
        record += Below(random, 25) == 0 ? Space_token(random) : Formatted_number(random, format);
    }
    if (crlf) {
        record += '\r';
    }
    return record;
}

std::string Table_of(Random& random, const Layout& layout, std::size_t bytes, Ending ending, bool crlf)
{
    const Format format = Random_format(random);
    std::string header = "time";
    for (const std::string& name : layout.names) {
        header += " " + name;
    }
    const int words = 1 + static_cast<int>(layout.names.size());
    std::vector<std::string> records;
    std::size_t size = 0;
    while (size < bytes) {
        records.push_back(Record_of(random, format, words, crlf));
        size += records.back().size() + 1;
    }
    const std::size_t stop = records.size() / 3 +
                             static_cast<std::size_t>(Below(random, static_cast<int>(records.size() / 3) + 1));
    if (ending == Ending::empty_line) {
        records[stop].clear();
    } else if (ending == Ending::incomplete_record) {
        records[stop] = Record_of(random, format, words + (Below(random, 2) == 0 ? -1 : 1), crlf);
    }
    std::string table = header + (crlf ? "\r\n" : "\n");
    for (const std::string& record : records) {
        table += record + "\n";
    }
    return table;
}

// The times as bytes, for comparing them bit for bit.
template <typename T>
std::string Bytes_of(const std::vector<T>& values)
{
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

std::string Bytes_of(const Column_buffer& column)
{
    return column.used == 0 ? std::string() : std::string(column.data, column.used);
}

const std::function<bool()> always = [] { return true; };

// The values pass of the table equals the reference, and its records and
// ending are those of the module's summary pass.
void Expect_reference_values(const std::string& path, const std::string& table, const std::string& quantity,
                             const std::string& kind, int threads)
{
    SCOPED_TRACE(quantity + " " + kind + ", " + std::to_string(threads) + " threads");
    const Expected expected = Reference_values(table, quantity, kind);
    Values_pass pass;
    Run_values_pass(path, quantity, kind, threads, always, pass);
    EXPECT_EQ(pass.open_error, 0);
    EXPECT_EQ(pass.problem, Read_problem::none);
    EXPECT_FALSE(pass.interrupted);
    EXPECT_FALSE(pass.columns.out_of_memory);
    EXPECT_EQ(pass.names, expected.names);
    EXPECT_EQ(pass.positions, expected.positions);
    EXPECT_EQ(pass.columns.width, expected.positions.size());
    EXPECT_EQ(pass.end, expected.end);
    EXPECT_EQ(pass.columns.records, expected.time.size());
    EXPECT_TRUE(Bytes_of(pass.columns.time) == Bytes_of(expected.time)) << "the times differ";
    EXPECT_TRUE(Bytes_of(pass.columns.values) == Bytes_of(expected.values))
        << pass.columns.values.used << " bytes of values against " << expected.values.size() * sizeof(float);

    Table_pass summary;
    Run_pass(path, {quantity}, threads, always, summary);
    EXPECT_EQ(summary.end, pass.end);
    EXPECT_EQ(summary.columns.records, pass.columns.records);
    EXPECT_TRUE(Bytes_of(summary.columns.time) == Bytes_of(pass.columns.time)) << "the summary's times differ";
}

TEST(Run_values_pass, GivesTheReferenceValuesOfEveryKind)
{
    struct Shape {
        const char* what;
        int compartments;
        std::size_t bytes;
    } const shapes[] = {{"narrow", 6, 1u << 20}, {"wide", 400, 3u << 20}};
    Random random{20270102};
    for (const Shape& shape : shapes) {
        for (const Layout& layout : Layouts(shape.compartments)) {
            for (const Ending ending : {Ending::whole, Ending::empty_line, Ending::incomplete_record}) {
                const bool crlf = Below(random, 3) == 0;
                SCOPED_TRACE(std::string(shape.what) + ", " + layout.what + ", ending " +
                             std::to_string(static_cast<int>(ending)) + (crlf ? ", CRLF" : ""));
                const std::string table = Table_of(random, layout, shape.bytes, ending, crlf);
                const std::string path = Make_temporary_file("dendsum_values");
                Write_file(path, table);
                for (const char* quantity : {"Ca", "CaB"}) {
                    for (const char* kind : {"dendrite", "submembrane", "cytosol"}) {
                        for (const int threads : {1, 8}) {
                            Expect_reference_values(path, table, quantity, kind, threads);
                        }
                    }
                }
                std::remove(path.c_str());
            }
        }
    }
}

// Headers of random names, spacing and quantities, over records of any
// words: the reference's verdicts, whatever the column rule selects.
TEST(Run_values_pass, GivesTheReferenceValuesOfRandomHeaders)
{
    Random random{31};
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string quantity = Pick(random, quantities);
        const int names = 1 + Below(random, round % 2 == 0 ? 30 : 600);
        std::string table = Header(random, quantity, names) + "\n";
        Token_list header;
        Tokenizer(Lines_of(table)[0], header, " ");
        const Format format = Random_format(random);
        const int records = 2000 + Below(random, 2000);
        for (int r = 0; r < records; ++r) {
            // Now and then a record of a different width, which ends the pass.
            const int words = static_cast<int>(header.size()) + (Below(random, 3000) == 0 ? 1 : 0);
            table += Record_of(random, format, words, Below(random, 2) == 0) + "\n";
        }
        const std::string path = Make_temporary_file("dendsum_values");
        Write_file(path, table);
        for (const char* kind : {"dendrite", "submembrane", "cytosol"}) {
            for (const int threads : {1, 8}) {
                Expect_reference_values(path, table, quantity, kind, threads);
            }
        }
        std::remove(path.c_str());
    }
}

TEST(Run_values_pass, ReadsAGzipCompressedTableAsTheSameTablePlain)
{
    Random random{5};
    const Layout layout = Layouts(50)[2];
    const std::string table = Table_of(random, layout, 2u << 20, Ending::incomplete_record, false);
    const std::string plain = Make_temporary_file("dendsum_values");
    Write_file(plain, table);
    const std::string packed = plain + ".gz";
    ASSERT_EQ(std::system(("gzip -c <'" + plain + "' >'" + packed + "'").c_str()), 0);
    for (const char* kind : {"dendrite", "cytosol"}) {
        for (const int threads : {1, 8}) {
            Expect_reference_values(packed, table, "Ca", kind, threads);
            Values_pass pass;
            Run_values_pass(packed, "Ca", kind, threads, always, pass);
            EXPECT_EQ(pass.compression, Compression::gzip);
        }
    }
    std::remove(plain.c_str());
    std::remove(packed.c_str());
}

// Tables at the edges: no line at all, a header alone, a record of no
// selected column, a last line with no newline, records of one word.
TEST(Run_values_pass, GivesTheReferenceValuesOfSmallTables)
{
    const char* const tables[] = {
        "",
        "time cell_dendrite_0_cytosol_Ca\n",
        "time cell_dendrite_0_cytosol_Ca\n1 2\n3 4",
        "time cell_dendrite_0_cytosol_Ca cell_dendrite_0_submembrane_Ca\n0.5 nan -inf\n1e-50 abc 1e39\n\n7 8 9\n",
        "time cell_soma_Ca\n1 2\n3 4\n",
        "time\n1\n2\n\n3\n",
        "time cell_dendrite_0_cytosol_Ca\n1\t2 3\n",
        "time  cell_dendrite_0_cytosol_Ca   cell_dendrite_1_cytosol_Ca\r\n1 2 3\r\n4\t5 6\r\n",
    };
    for (const char* table : tables) {
        SCOPED_TRACE(table);
        const std::string path = Make_temporary_file("dendsum_values");
        Write_file(path, table);
        for (const char* kind : {"dendrite", "submembrane", "cytosol"}) {
            for (const int threads : {1, 8}) {
                Expect_reference_values(path, table, "Ca", kind, threads);
            }
        }
        std::remove(path.c_str());
    }
}

TEST(Run_values_pass, StopsWhenKeepGoingSaysSo)
{
    Random random{11};
    const std::string table = Table_of(random, Layouts(8)[0], 4u << 20, Ending::whole, false);
    const std::string path = Make_temporary_file("dendsum_values");
    Write_file(path, table);
    const Expected whole = Reference_values(table, "Ca", "dendrite");
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        int asked = 0;
        Values_pass pass;
        Run_values_pass(
            path, "Ca", "dendrite", threads, [&asked] { return ++asked < 3; }, pass);
        EXPECT_TRUE(pass.interrupted);
        EXPECT_EQ(pass.end, Rows_end::stopped);
        EXPECT_GT(pass.columns.records, 0U);
        EXPECT_LT(pass.columns.records, whole.time.size());
        const std::string values = Bytes_of(pass.columns.values);
        EXPECT_EQ(Bytes_of(whole.values).compare(0, values.size(), values), 0);
    }
    std::remove(path.c_str());
}

TEST(Run_values_pass, OpensNothingForAnUnknownKindAndSaysWhyATableCannotBeOpened)
{
    const std::string folder = Make_temporary_folder("dendsum_values");
    const std::string table = folder + "/table.txt";
    Write_file(table, "time cell_dendrite_0_cytosol_Ca\n1 2\n");
    struct Case {
        const char* what;
        std::string path;
        const char* kind;
        bool unknown_kind;
        int open_error;
    } const cases[] = {
        {"a kind the column rule has not", table, "soma", true, 0},
        {"a kind in capitals", table, "Dendrite", true, 0},
        {"no such file", folder + "/missing.txt", "cytosol", false, ENOENT},
        {"a folder", folder, "cytosol", false, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Values_pass pass;
        Run_values_pass(c.path, "Ca", c.kind, 1, always, pass);
        EXPECT_EQ(pass.unknown_kind, c.unknown_kind);
        EXPECT_EQ(pass.open_error, c.open_error);
        EXPECT_TRUE(pass.header_line.empty());
        EXPECT_EQ(pass.columns.records, 0U);
    }
    std::remove(table.c_str());
    rmdir(folder.c_str());
}

}  // namespace
