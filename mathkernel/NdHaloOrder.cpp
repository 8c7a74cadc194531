#include "NdState.h"

namespace {

// Columns of the explicit elimination graph: leaf nodes and halo together.
const int kMaxColumns = 1024;
const int kWordBits = 32;

// The number of set bits of a 32-bit word, by adding neighbouring bit fields.
inline int BitCount(unsigned bits)
{
    bits = bits - ((bits >> 1) & 0x55555555u);
    bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0fu;
    return static_cast<int>((bits * 0x01010101u) >> 24);
}

}  // namespace

// Minimum degree with a halo: the leaf's nodes are eliminated one at a time,
// always one of least weighted degree (ties to the lowest number), in an
// explicit elimination graph whose rows are bit sets over the leaf's nodes
// and its halo, the nodes of the whole graph next to the leaf. The halo is
// numbered after the leaf (it lies in the separators around it), so it is
// never eliminated here, but it counts in every degree: nodes deep inside
// the leaf go first, and less fill reaches the separators. Eliminating v
// makes its remaining leaf neighbours adjacent to all of its neighbours.
bool NdHaloOrder(const NdGraph& leaf, const int* label, const NdGraph& root, int* rootLocal, int* space,
                 long long spaceSize, int* order)
{
    const int n = leaf.n;
    if (n > kMaxColumns || spaceSize < kMaxColumns) return false;
    int* columnNode = space;  // column -> node of the whole graph
    for (int i = 0; i < n; ++i) {
        rootLocal[label[i]] = i;
        columnNode[i] = label[i];
    }
    int columns = n;
    bool fits = true;
    for (int i = 0; i < n && fits; ++i) {
        const int c = label[i];
        for (int p = root.start[c]; p < root.start[c + 1] && fits; ++p) {
            const int d = root.adj[p];
            if (rootLocal[d] >= 0) continue;
            fits = columns < kMaxColumns;
            if (fits) {
                rootLocal[d] = columns;
                columnNode[columns++] = d;
            }
        }
    }
    const int words = (columns + kWordBits - 1) / kWordBits;
    const long long needed = kMaxColumns + static_cast<long long>(n) * words + columns + 2LL * n;
    fits = fits && needed <= spaceSize;
    if (fits) {
        unsigned* rows = reinterpret_cast<unsigned*>(space + kMaxColumns);
        int* columnWeight = space + kMaxColumns + static_cast<long long>(n) * words;
        int* degree = columnWeight + columns;
        int* eliminated = degree + n;
        bool unitWeights = true;
        for (int j = 0; j < columns; ++j) {
            columnWeight[j] = root.nodeWeight[columnNode[j]];
            unitWeights = unitWeights && columnWeight[j] == 1;
        }
        for (long long w = 0; w < static_cast<long long>(n) * words; ++w) rows[w] = 0;
        for (int i = 0; i < n; ++i) {
            const int c = label[i];
            for (int p = root.start[c]; p < root.start[c + 1]; ++p) {
                const int j = rootLocal[root.adj[p]];
                rows[static_cast<long long>(i) * words + j / kWordBits] |= 1u << (j % kWordBits);
            }
        }
        // The weight of the columns set in one word of a row.
        auto wordWeight = [&](int w, unsigned bits) {
            if (unitWeights) return BitCount(bits);
            int sum = 0;
            for (; bits != 0; bits &= bits - 1) sum += columnWeight[w * kWordBits + __builtin_ctz(bits)];
            return sum;
        };
        for (int i = 0; i < n; ++i) {
            const unsigned* row = rows + static_cast<long long>(i) * words;
            degree[i] = 0;
            for (int w = 0; w < words; ++w) degree[i] += wordWeight(w, row[w]);
            eliminated[i] = 0;
        }
        // An eliminated node's degree is set above every other, so that the
        // first node of least degree is the one to eliminate.
        const int never = 0x7fffffff;
        for (int k = 0; k < n; ++k) {
            int v = 0;
            for (int i = 1; i < n; ++i) {
                if (degree[i] < degree[v]) v = i;
            }
            order[k] = v;
            eliminated[v] = 1;
            degree[v] = never;
            const unsigned* rowV = rows + static_cast<long long>(v) * words;
            // The leaf neighbours of v, in the words that hold leaf columns:
            // each takes v's row, less itself and v, and its degree with it.
            for (int w = 0; w * kWordBits < n; ++w) {
                for (unsigned bits = rowV[w]; bits != 0; bits &= bits - 1) {
                    const int u = w * kWordBits + __builtin_ctz(bits);
                    if (u >= n) break;
                    unsigned* rowU = rows + static_cast<long long>(u) * words;
                    int weight = 0;
                    for (int x = 0; x < words; ++x) {
                        rowU[x] |= rowV[x];
                        weight += wordWeight(x, rowU[x]);
                    }
                    const int selves[2] = {u, v};
                    for (const int self : selves) {
                        unsigned& word = rowU[self / kWordBits];
                        const unsigned bit = 1u << (self % kWordBits);
                        if ((word & bit) != 0) weight -= columnWeight[self];
                        word &= ~bit;
                    }
                    if (eliminated[u] == 0) degree[u] = weight;
                }
            }
        }
    }
    for (int j = 0; j < columns; ++j) rootLocal[columnNode[j]] = -1;
    return fits;
}
