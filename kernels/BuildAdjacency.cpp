#include "CholeskyKernels.h"

#include "OneBased.h"
#include "SparseBlas.h"

#include <climits>

// Symmetric adjacency structure of the graph of A: each stored off-diagonal entry
// (r, j) puts r into j's list and j into r's, lists growing in the order met.
// Entries naming no edge (row outside 1..n, or j itself) and columns whose range
// lies outside 0..nnz are skipped. If the lists need more than the capacity in
// adjCount on entry, adjList is not written, the structure is empty, adjCount -1.
void BuildAdjacency(const int* n, const int* nnz, const int* colptr, const int* rowind, int* adjCount,
                    int* adjStart, int* adjList)
{
    const int order = *n;
    const int capacity = *adjCount;
    const int storedCount = *nnz;
    *adjCount = 0;
    if (order < 1) {
        return;
    }
    if (order == INT_MAX) {  // adjStart cannot have n + 1 entries
        *adjCount = -1;
        return;
    }
    int startCount = order + 1;
    int stride = 1;
    e_izero(&startCount, adjStart, &stride);

    // 1-based views: row[p] is rowind(p), list[q] is adjList(q), and
    // counter[v] is adjStart(v + 1), where node v's list is counted and filled.
    const OneBased<int> counter(adjStart + 1);
    const OneBased<const int> row(rowind);
    const OneBased<int> list(adjList);

    // Calls visit(r, j) for every stored off-diagonal entry (r, j) that names an
    // edge, column by column. Column j stores its off-diagonal rows at positions
    // colptr(j)+1 .. colptr(j+1)-1 and its diagonal at colptr(j+1); a column
    // whose range does not lie in the stored entries holds nothing to read.
    auto forEachEdge = [&](auto visit) {
        for (int j = 1; j <= order; ++j) {
            const int begin = colptr[j - 1];
            const int end = colptr[j];
            if (begin < 0 || begin >= end || end > storedCount) {
                continue;
            }
            for (int p = begin + 1; p <= end - 1; ++p) {
                const int r = row[p];
                if (r >= 1 && r <= order && r != j) {
                    visit(r, j);
                }
            }
        }
    };

    // Counting pass: counter[v] becomes the degree of node v.
    forEachEdge([&](int r, int j) {
        ++counter[r];
        ++counter[j];
    });

    // Prefix pass: counter[v] becomes the number of entries before node v's
    // list. The running total is kept wide so that it is compared with the
    // capacity before it could pass the 32-bit range.
    long long total = 0;
    for (int v = 1; v <= order; ++v) {
        const int degree = counter[v];
        counter[v] = static_cast<int>(total);
        total += degree;
        if (total > capacity) {
            for (int w = 0; w <= order; ++w) {
                adjStart[w] = 1;
            }
            *adjCount = -1;
            return;
        }
    }

    // Fill pass: counter[v] advances to the last entry written for node v.
    forEachEdge([&](int r, int j) {
        list[++counter[j]] = r;
        list[++counter[r]] = j;
    });

    *adjCount = counter[order];
    // Counted over 0-based elements so that the loop ends even when n + 1 is INT_MAX.
    for (int v = 0; v <= order; ++v) {
        ++adjStart[v];
    }
}
