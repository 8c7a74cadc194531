// The METIS nested dissection ordering for zevra-solve --ordering metis,
// built only when METIS is found (the library itself never uses it).

#include "SolveOrdering.h"

#include <metis.h>

bool MetisAvailable() { return true; }

// METIS_NodeND returns perm with perm[i] the original vertex that becomes
// vertex i (0-based): the new-to-old permutation, shifted by one.
bool MetisOrdering(const MatrixMarketMatrix& a, std::vector<int>& ordering)
{
    const AdjacencyGraph graph = GraphOf(a);
    idx_t vertices = a.n;
    std::vector<idx_t> start(graph.start.begin(), graph.start.end());
    std::vector<idx_t> neighbours(graph.neighbours.begin(), graph.neighbours.end());
    neighbours.push_back(0);  // METIS reads the array even for a graph with no edges
    std::vector<idx_t> perm(static_cast<std::size_t>(a.n));
    std::vector<idx_t> iperm(static_cast<std::size_t>(a.n));
    idx_t options[METIS_NOPTIONS];
    METIS_SetDefaultOptions(options);
    options[METIS_OPTION_NUMBERING] = 0;
    if (METIS_NodeND(&vertices, start.data(), neighbours.data(), nullptr, options, perm.data(), iperm.data()) !=
        METIS_OK) {
        return false;
    }
    ordering.resize(static_cast<std::size_t>(a.n));
    for (int i = 0; i < a.n; ++i) {
        ordering[i] = static_cast<int>(perm[i]) + 1;
    }
    return true;
}
