/*
 * Checks how columns are chosen by their names in a table's header. Is_selected decides for one
 * name, Get_ncomps counts the selected names among the first few, and Index_matrix writes their
 * positions into a list that the caller has already sized to that count. Quantities_of_kind goes
 * the other way and finds the quantities that a header offers for a kind.
 */
#include <gtest/gtest.h>

#include "columns/columns.h"

namespace {

struct Selection_case {
    std::string name;
    std::string quantity;
    bool dendrite;
    bool submembrane;
    bool cytosol;
};

TEST(Is_selected, NeedsQuantityAndKindAfterUnderscoreAndQuantityAtTheEnd)
{
    // Each name is tried with all three kinds, which don't exclude one another: a dendrite's
    // cytosol column counts for both. Case matters, and the quantity must be the whole last word,
    // so "CaB" doesn't match "Ca", and neither does "Ca" followed by a carriage return.
    const Selection_case cases[] = {
        {"cell_dendrite_3_submembrane_Ca", "Ca", true, true, false},
        {"cell_dendrite_3_cytosol_Ca", "Ca", true, false, true},
        {"cell_soma_cytosol_Ca", "Ca", false, false, true},
        {"cell_dendrite_3_cytosol_CaB", "Ca", false, false, false},
        {"cell_dendrite_3_cytosol_CaB", "CaB", true, false, true},
        {"Ca_dendrite_cytosol", "Ca", false, false, false},
        {"Ca_dendrite_xCa", "Ca", false, false, false},
        {"time", "Ca", false, false, false},
        {"cell_dendrite_3_cytosol_Ca\r", "Ca", false, false, false},
        {"cell_Dendrite_cytosol_Ca", "Ca", false, false, true},
        {"cell_dendrite_cytosol_ca", "Ca", false, false, false},
        {"x_dendrite_cytosol_Ca_CA", "Ca", false, false, false},
        {"a_dendrite", "", true, false, false},
        {"dendrite", "", false, false, false},
        {"x_submembrane_cytosol_dendrite_Ca", "Ca", true, true, true},
        // The quantity first where no "_" is before it, then where one is.
        {"xCa_dendrite_Ca", "Ca", true, false, false},
        {"dendrite_x_dendrite_cytosol_Ca", "Ca", true, false, true},
        {"__Ca", "Ca", false, false, false},
        {"_Ca", "Ca", false, false, false},
    };
    for (const Selection_case& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.quantity);
        EXPECT_EQ(Is_selected(c.name, "dendrite", c.quantity), c.dendrite);
        EXPECT_EQ(Is_selected(c.name, "submembrane", c.quantity), c.submembrane);
        EXPECT_EQ(Is_selected(c.name, "cytosol", c.quantity), c.cytosol);
    }
}

// The tests below depend on these positions: for "Ca", dendrite names stand at 2, 3, 5 and 6,
// submembrane names at 2 and 5, and cytosol names at 1, 3 and 6.
const Token_list header = {
    "time",
    "cell_soma_cytosol_Ca",
    "cell_dendrite_0_submembrane_Ca",
    "cell_dendrite_0_cytosol_Ca",
    "cell_dendrite_1_submembrane_CaB",
    "cell_dendrite_1_submembrane_Ca",
    "cell_dendrite_1_cytosol_Ca",
};

// A selected name in the first column, position 0.
const Token_list first_selected = {"x_dendrite_cytosol_Ca", "time", "x_dendrite_submembrane_Ca"};

TEST(Get_ncomps, CountsSelectedNamesAmongTheFirstCount)
{
    EXPECT_EQ(Get_ncomps(header, "dendrite", "Ca", 7), 4);
    EXPECT_EQ(Get_ncomps(header, "submembrane", "Ca", 7), 2);
    EXPECT_EQ(Get_ncomps(header, "cytosol", "Ca", 7), 3);
    // Only positions 0 to 3 are looked at, so the cytosol name at 6 drops out and those at 1 and 3
    // remain.
    EXPECT_EQ(Get_ncomps(header, "cytosol", "Ca", 4), 2);
    EXPECT_EQ(Get_ncomps(header, "dendrite", "Ca", 0), 0);
    EXPECT_EQ(Get_ncomps(header, "dendrite", "Ca", -1), 0);
    EXPECT_EQ(Get_ncomps(first_selected, "dendrite", "Ca", 3), 2);
    EXPECT_EQ(Get_ncomps(first_selected, "cytosol", "Ca", 3), 1);
}

TEST(Index_matrix, WritesAscendingPositionsAndNothingElse)
{
    // Four entries match the count Get_ncomps gives for this header. The fillers are negative, so
    // they can't pass for a position: a -7 left over would show a missed write, a changed -9 a
    // write too far.
    Index_list positions(4, -7);
    positions.push_back(-9);  // one entry past what Get_ncomps asks for stays untouched
    EXPECT_EQ(Index_matrix(positions, header, 7, "dendrite", "Ca"), 0);
    EXPECT_EQ(positions, (Index_list{2, 3, 5, 6, -9}));

    Index_list cytosol(3);
    Index_matrix(cytosol, header, 7, "cytosol", "Ca");
    EXPECT_EQ(cytosol, (Index_list{1, 3, 6}));

    Index_list first(2);
    Index_matrix(first, first_selected, 3, "dendrite", "Ca");
    EXPECT_EQ(first, (Index_list{0, 2}));

    Index_list untouched{-1};
    Index_matrix(untouched, header, 0, "dendrite", "Ca");
    EXPECT_EQ(untouched, (Index_list{-1}));
}

TEST(Quantities_of_kind, NamesTheLastWordsOfTheNamesOfTheKindOnce)
{
    // Quantities come in order of first appearance, so cytosol gives CaB before Ca, and a repeated
    // one is listed once. The name ending in "_" adds nothing, nor does "submembrane_K", whose
    // kind has no "_" before it.
    const Token_list header{"time",
                            "cell_dendrite_0_submembrane_Ca",
                            "cell_dendrite_0_cytosol_CaB",
                            "cell_dendrite_1_submembrane_Ca",
                            "cell_soma_cytosol_Ca",
                            "cell_dendrite_1_submembrane_",
                            "submembrane_K"};
    EXPECT_EQ(Quantities_of_kind(header, "submembrane"), (std::vector<std::string>{"Ca"}));
    EXPECT_EQ(Quantities_of_kind(header, "cytosol"), (std::vector<std::string>{"CaB", "Ca"}));
    EXPECT_EQ(Quantities_of_kind(header, "dendrite"), (std::vector<std::string>{"Ca", "CaB"}));
    // Ties the two functions together: a quantity reported for a name must also select that name.
    // Names that yield no quantity, such as "time", skip the inner loop.
    for (const std::string& name : header) {
        for (const std::string& quantity : Quantities_of_kind({name}, "cytosol")) {
            EXPECT_TRUE(Is_selected(name, "cytosol", quantity)) << name;
        }
    }
}

}  // namespace
