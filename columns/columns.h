// Column selection: which header names hold a compartment kind of a quantity.
#ifndef DENDSUM_COLUMNS_COLUMNS_H
#define DENDSUM_COLUMNS_COLUMNS_H

#include <string>
#include <vector>

#include "common/common.h"

// True when the name holds "_" + quantity and "_" + kind, and ends with the
// quantity. Every comparison is exact and case-sensitive.
bool Is_selected(const std::string& name, const std::string& kind, const std::string& quantity);

// How many of the first count names are selected for kind and quantity.
int Get_ncomps(const Token_list& names, const std::string& kind, const std::string& quantity, int count);

// Writes the positions of the selected names among the first count into
// positions[0], positions[1], ... in ascending order. positions must already
// hold Get_ncomps() entries for the same arguments. Returns 0.
int Index_matrix(Index_list& positions, const Token_list& names, int count, const std::string& kind,
                 const std::string& quantity);

// The quantities that have columns of kind: the distinct last words, after
// the last "_", of the names that hold "_" + kind, in the header's order.
// Each of them selects its name for kind.
std::vector<std::string> Quantities_of_kind(const Token_list& names, const std::string& kind);

#endif
