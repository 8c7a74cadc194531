#include "NdState.h"

#include <cstdint>
#include <cstring>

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

// The same for a 64-bit word: two neighbouring words of a row at once.
inline int BitCount64(std::uint64_t bits)
{
    bits = bits - ((bits >> 1) & 0x5555555555555555u);
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((bits * 0x0101010101010101u) >> 56);
}

// Merges the row `from` into the row `into` (words words each) and returns
// the weight of the columns now set in `into`. With unit weights the words
// are taken two at a time.
template <class WordWeight>
inline int MergeRow(unsigned* into, const unsigned* from, int words, bool unitWeights, WordWeight wordWeight)
{
    int weight = 0;
    int x = 0;
    if (unitWeights) {
        for (; x + 1 < words; x += 2) {
            std::uint64_t a;
            std::uint64_t b;
            std::memcpy(&a, into + x, sizeof a);
            std::memcpy(&b, from + x, sizeof b);
            a |= b;
            std::memcpy(into + x, &a, sizeof a);
            weight += BitCount64(a);
        }
    }
    for (; x < words; ++x) {
        into[x] |= from[x];
        weight += wordWeight(x, into[x]);
    }
    return weight;
}

#if defined(__x86_64__) && defined(__GNUC__)

// MergeRow with unit weights on the processor's bit count (one instruction
// per 64-bit word); only where HardwareBitCount() says it has one.
__attribute__((target("popcnt"))) int MergeUnitRowCounted(unsigned* into, const unsigned* from, int words)
{
    int weight = 0;
    int x = 0;
    for (; x + 1 < words; x += 2) {
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, into + x, sizeof a);
        std::memcpy(&b, from + x, sizeof b);
        a |= b;
        std::memcpy(into + x, &a, sizeof a);
        weight += __builtin_popcountll(a);
    }
    if (x < words) {
        into[x] |= from[x];
        weight += __builtin_popcount(into[x]);
    }
    return weight;
}

bool HardwareBitCount() { return __builtin_cpu_supports("popcnt"); }

#else

int MergeUnitRowCounted(unsigned* into, const unsigned* from, int words)
{
    return MergeRow(into, from, words, true, [](int, unsigned bits) { return BitCount(bits); });
}

bool HardwareBitCount() { return false; }

#endif

// The first node of least degree among degree[0 .. n-1]: the least value
// first, then its first place, two passes simple enough to run on vectors.
inline int FirstOfLeastDegree(const int* degree, int n)
{
    int least = degree[0];
    for (int i = 1; i < n; ++i) least = degree[i] < least ? degree[i] : least;
    int v = 0;
    while (degree[v] != least) ++v;
    return v;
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
        const bool countedMerge = unitWeights && HardwareBitCount();
        // An eliminated node's degree is set above every other, so that the
        // first node of least degree is the one to eliminate.
        const int never = 0x7fffffff;
        for (int k = 0; k < n; ++k) {
            const int v = FirstOfLeastDegree(degree, n);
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
                    int weight = countedMerge ? MergeUnitRowCounted(rowU, rowV, words)
                                              : MergeRow(rowU, rowV, words, unitWeights, wordWeight);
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
