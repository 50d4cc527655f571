/*
 * Picks table columns by matching header names against a compartment kind and a quantity. Counting
 * and index filling apply one shared predicate over the same range, so a caller counts first,
 * sizes the list, then fills it. Finding the quantities works the other way round, from each
 * name's last word.
 */
#include <unordered_set>

#include "columns/columns.h"

namespace {

bool Ends_with(const std::string& name, const std::string& suffix)
{
    // The size test goes first because the unsigned subtraction would wrap for a name shorter than
    // the suffix.
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Whether "_" + word is in the name, without making that string: a header
// of thousands of names is tested six times over.
bool Contains_after_underscore(const std::string& name, const std::string& word)
{
    if (word.empty()) {
        return name.find('_') != std::string::npos;
    }
    // Starting at 1 keeps name[at - 1] inside the string. For "Ca" in "xCa_Ca", the match at 1
    // follows 'x', so the search goes on to the one at 4, which follows '_'.
    for (std::string::size_type at = name.find(word, 1); at != std::string::npos; at = name.find(word, at + 1)) {
        if (name[at - 1] == '_') {
            return true;
        }
    }
    return false;
}

}  // namespace

// The three tests have no side effects, so the cheapest, the name's end,
// goes first.
bool Is_selected(const std::string& name, const std::string& kind, const std::string& quantity)
{
    return Ends_with(name, quantity) && Contains_after_underscore(name, quantity) &&
           Contains_after_underscore(name, kind);
}

int Get_ncomps(const Token_list& names, const std::string& kind, const std::string& quantity, int count)
{
    int selected = 0;
    for (int j = 0; j < count; ++j) {
        if (Is_selected(names[j], kind, quantity)) {
            ++selected;
        }
    }
    return selected;
}

int Index_matrix(Index_list& positions, const Token_list& names, int count, const std::string& kind,
                 const std::string& quantity)
{
    std::size_t next = 0;
    for (int j = 0; j < count; ++j) {
        if (Is_selected(names[j], kind, quantity)) {
            // Indexing does not grow the list, so too short a list would be written past its end.
            positions[next++] = j;
        }
    }
    return 0;
}

std::vector<std::string> Quantities_of_kind(const Token_list& names, const std::string& kind)
{
    std::vector<std::string> quantities;
    std::unordered_set<std::string> seen;
    const std::string marked_kind = "_" + kind;
    for (const std::string& name : names) {
        const std::string::size_type last = name.rfind('_');
        if (last == std::string::npos || last + 1 == name.size() || name.find(marked_kind) == std::string::npos) {
            continue;
        }
        std::string quantity = name.substr(last + 1);
        // The set takes a copy, so the string can still be moved into the result.
        if (seen.insert(quantity).second) {
            quantities.push_back(std::move(quantity));
        }
    }
    return quantities;
}
