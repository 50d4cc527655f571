// Types shared by every subsystem of dendsum: the word lists of a line, the
// column positions chosen from the header, and the statistics of one record.
#ifndef DENDSUM_COMMON_COMMON_H
#define DENDSUM_COMMON_COMMON_H

#include <string>
#include <vector>

// The ordered words of one line: header names, or the values of one record.
using Token_list = std::vector<std::string>;

// 0-based column positions into the header's Token_list, ascending.
using Index_list = std::vector<int>;

// What the header analysis decided: how many names the header has, and which
// of them hold the dendrite, submembrane and cytosol values of the quantity.
struct Column_plan {
    int nmembers = 0;
    int ncomps = 0;
    int ncompsSUBM = 0;
    int ncompsCYTO = 0;
    Index_list dendrite_index;
    Index_list subm_index;
    Index_list cyto_index;
};

// The six statistics of one record, in the order of the summary file's columns.
struct Row_stats {
    float M_cytosol = 0.0f;
    float S_cytosol = 0.0f;
    float S_cytosol1 = 0.0f;
    float M_submembrane = 0.0f;
    float S_submembrane = 0.0f;
    float S_submembrane1 = 0.0f;
};

#endif
