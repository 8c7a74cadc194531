/*
 * Finds the fill of a Cholesky factor by playing elimination on a dense boolean table, which takes
 * memory of order n squared and suits small problems. OffDiagonalPairs supplies the graph in old
 * numbers, and EliminationStructure renumbers it before eliminating.
 */
#include "EliminationReference.h"

#include "KernelPipeline.h"

std::vector<std::pair<int, int>> OffDiagonalPairs(const UpperMatrix& a)
{
    std::vector<std::pair<int, int>> pairs;
    for (int j = 1; j <= a.n; ++j) {
        for (int p = a.colptr[j - 1]; p < a.colptr[j]; ++p) {
            if (a.rowind[p] != j) {
                pairs.emplace_back(a.rowind[p], j);
            }
        }
    }
    return pairs;
}

std::vector<std::vector<int>> EliminationStructure(int n, const std::vector<std::pair<int, int>>& pairs,
                                                   const std::vector<int>& perm)
{
    const std::vector<int> invPerm = InversePermutation(perm);
    std::vector<std::vector<char>> filled(n + 1, std::vector<char>(n + 1, 0));
    for (const auto& [row, column] : pairs) {
        const int r = invPerm[row - 1];
        const int c = invPerm[column - 1];
        filled[r][c] = 1;
        filled[c][r] = 1;
    }
    std::vector<std::vector<int>> rows(n);
    for (int k = 1; k <= n; ++k) {
        for (int r = k + 1; r <= n; ++r) {
            if (filled[r][k]) {
                rows[k - 1].push_back(r);
            }
        }
        // Eliminating node k joins all its later neighbours into a clique.
        for (int r : rows[k - 1]) {
            // With rows 2 and 4 in column 1, this marks (4,2), so column 2 lists row 4 even if the
            // matrix has no such entry.
            for (int s : rows[k - 1]) {
                filled[r][s] = 1;
            }
        }
    }
    return rows;
}
