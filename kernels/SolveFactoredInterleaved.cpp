#include "CholeskyKernels.h"

#include "SparseBlas.h"

#include <cstring>

namespace {

// The backward walk visits the columns from last to first, an order the
// hardware's stream prefetchers do not follow. While column j is worked, the
// values ValuesAhead positions below its own are requested (the columns lie
// one after another, so they are read that much later), and the first row
// numbers of the column RowsAhead columns further down the walk.
constexpr int ValuesAhead = 1024;
constexpr int RowsAhead = 16;
constexpr int DoublesPerLine = 8;

// The most columns the forward pass applies together. Each is a stream of
// values read side by side with the others; wider panels saved no time on
// the grids measured.
constexpr int PanelColumns = 8;

// Only hints: nothing is read or written. Positions are 1-based.
inline void RequestAhead(const double* values, int first, int length, const int* rows)
{
    const long lowest = static_cast<long>(first) - ValuesAhead;
    for (long position = lowest + length; position >= lowest && position >= 1; position -= DoublesPerLine) {
        __builtin_prefetch(values + position);
    }
    __builtin_prefetch(rows);
}

// The lanes' finishing steps below work two lanes at a time, each on its own
// as a scalar would be, so that they store pairs: the primitives read the
// results back as pairs or wider, and a wide load that finds only narrower
// stores before it waits until they have reached the cache.
typedef sparse_blas_detail::Pair Pair;

inline Pair LoadPair(const double* p)
{
    Pair pair;
    std::memcpy(&pair, p, sizeof pair);
    return pair;
}

inline void StorePair(double* p, Pair pair) { std::memcpy(p, &pair, sizeof pair); }

// Entry j of every vector becomes (entry - dot) / pivot, the reference's
// x(j) = (y(j) - L(:,j) . x) / L(j,j); a column without entries has dot 0.0
// from e_ddotim, and y - 0.0 is y.
inline void FinishBackward(double* rhsBlock, int lanes, int j, double pivot, const double* dot)
{
    double* const entry = rhsBlock + static_cast<long>(j - 1) * lanes;
    const Pair pivots = {pivot, pivot};
    int r = 0;
    for (; r + 2 <= lanes; r += 2) {
        StorePair(entry + r, (LoadPair(entry + r) - LoadPair(dot + r)) / pivots);
    }
    if (r < lanes) {
        entry[r] = (entry[r] - dot[r]) / pivot;
    }
}

// Entry j of every vector becomes y(j) = entry / pivot, and its multiplier -y(j).
inline void FinishForward(double* entry, int lanes, double pivot, double* multiplier)
{
    const Pair pivots = {pivot, pivot};
    int r = 0;
    for (; r + 2 <= lanes; r += 2) {
        const Pair y = LoadPair(entry + r) / pivots;
        StorePair(entry + r, y);
        StorePair(multiplier + r, -y);
    }
    if (r < lanes) {
        const double y = entry[r] / pivot;
        entry[r] = y;
        multiplier[r] = -y;
    }
}

// Whether column j + 1 holds exactly the rows of column j after its first,
// and that first row is j + 1: the two columns then share the rows below.
inline bool NextColumnNests(const int* colStart, const int* subStart, const int* sub, int j)
{
    const int length = colStart[j + 1] - colStart[j];
    return length >= 1 && sub[subStart[j]] == j + 1 && subStart[j + 1] == subStart[j] + 1 &&
           colStart[j + 2] - colStart[j + 1] == length - 1;
}

// The interleaved primitives on pairs of doubles, or on vectors of 4 doubles
// (e_daxpyimw and the others, where the processor has them); both give the
// same bits.
struct PortablePrimitives {
    static void AddColumn(int* count, int* k, double* a, double* x, int* index, double* y)
    {
        e_daxpyim(count, k, a, x, index, y);
    }
    static void AddColumns(int* count, int* columns, int* k, double* a, int* offset, double* x, int* index, double* y)
    {
        e_dmaxpyim(count, columns, k, a, offset, x, index, y);
    }
    static void Dot(int* count, int* k, double* x, int* index, double* y, double* dot)
    {
        e_ddotim(count, k, x, index, y, dot);
    }
    static void DotTwo(int* count1, double* x1, int* index1, int* count2, double* x2, int* index2, int* k, double* y,
                       double* dot1, double* dot2)
    {
        e_ddotim2(count1, x1, index1, count2, x2, index2, k, y, dot1, dot2);
    }
};

// Columns shorter than WideColumnsFrom go to the portable routines, which
// are inlined here: on so few rows the call costs more than the wider
// vectors save.
constexpr int WideColumnsFrom = 8;

struct WidePrimitives {
    static void AddColumn(int* count, int* k, double* a, double* x, int* index, double* y)
    {
        if (*count < WideColumnsFrom) {
            e_daxpyim(count, k, a, x, index, y);
        } else {
            e_daxpyimw(count, k, a, x, index, y);
        }
    }
    static void AddColumns(int* count, int* columns, int* k, double* a, int* offset, double* x, int* index, double* y)
    {
        e_dmaxpyimw(count, columns, k, a, offset, x, index, y);
    }
    static void Dot(int* count, int* k, double* x, int* index, double* y, double* dot)
    {
        if (*count < WideColumnsFrom) {
            e_ddotim(count, k, x, index, y, dot);
        } else {
            e_ddotimw(count, k, x, index, y, dot);
        }
    }
    static void DotTwo(int* count1, double* x1, int* index1, int* count2, double* x2, int* index2, int* k, double* y,
                       double* dot1, double* dot2)
    {
        if (*count1 < WideColumnsFrom && *count2 < WideColumnsFrom) {
            e_ddotim2(count1, x1, index1, count2, x2, index2, k, y, dot1, dot2);
        } else {
            e_ddotim2w(count1, x1, index1, count2, x2, index2, k, y, dot1, dot2);
        }
    }
};

// The forward pass, a panel of columns at a time: column j + 1 joins the
// panel of column j when its rows are those of j without the first, row j + 1,
// so that all columns of the panel share the rows below it. Each column is
// finished and applied to the panel's own rows in turn; then all of them are
// applied to the shared rows at once, in column order (e_dmaxpyim), so every
// entry still gets its terms in column order. A panel that shares fewer rows
// applies each column whole, as soon as it is finished. Views 1-based as the
// caller's; factorValues 0-based, as e_dmaxpyim takes it.
template <typename Primitives, int FixedLanes>
void ForwardByPanels(int order, int blockLanes, const int* colStart, double* factorValues, const int* subStart,
                     int* sub, const double* diag, double* rhsBlock)
{
    double* const factor = factorValues - 1;
    const int lanes = FixedLanes > 0 ? FixedLanes : blockLanes;
    int laneCount = lanes;
    double panelLane[PanelColumns * MaxInterleavedRhs];
    int panelOffset[PanelColumns];
    for (int j = 1; j <= order;) {
        int width = 1;
        while (width < PanelColumns && j + width <= order && NextColumnNests(colStart, subStart, sub, j + width - 1)) {
            ++width;
        }
        // Below TiledRowsFrom shared rows e_dmaxpyim would apply the columns
        // one at a time anyway; then each column is applied whole at once.
        const int last = j + width - 1;
        int shared = colStart[last + 1] - colStart[last];
        const bool tiled = shared >= sparse_blas_detail::TiledRowsFrom;
        for (int c = 0; c < width; ++c) {
            const int column = j + c;
            const double pivot = diag[column];
            double* const entry = rhsBlock + static_cast<long>(column - 1) * lanes;
            double* const multiplier = panelLane + c * lanes;
            FinishForward(entry, lanes, pivot, multiplier);
            int inside = tiled ? width - 1 - c : colStart[column + 1] - colStart[column];
            if (inside >= 1) {
                Primitives::AddColumn(&inside, &laneCount, multiplier, factor + colStart[column],
                                      sub + subStart[column], rhsBlock);
            }
            panelOffset[c] = colStart[column] + inside;
        }
        if (tiled) {
            Primitives::AddColumns(&shared, &width, &laneCount, panelLane, panelOffset, factorValues,
                                   sub + subStart[last], rhsBlock);
        }
        j += width;
    }
}

// The backward pass, columns from last to first; column j - 1 is worked
// together with column j when it has no entry in row j, the only row of
// j - 1 that column j computes, so that both dot products are in flight at
// once. Views 1-based as the caller's.
template <typename Primitives, int FixedLanes>
void Backward(int order, int blockLanes, const int* colStart, double* factor, const int* subStart, int* sub,
              const double* diag, double* rhsBlock)
{
    double lane[MaxInterleavedRhs];
    double laneBelow[MaxInterleavedRhs];
    const int lanes = FixedLanes > 0 ? FixedLanes : blockLanes;
    int laneCount = lanes;
    for (int j = order; j >= 1;) {
        const int first = colStart[j];
        int length = colStart[j + 1] - first;
        RequestAhead(factor, first, length, sub + subStart[j > RowsAhead ? j - RowsAhead : 1]);
        const int below = j - 1;
        const int belowFirst = below >= 1 ? colStart[below] : 0;
        int belowLength = below >= 1 ? first - belowFirst : 0;
        const bool together = below >= 1 && (belowLength == 0 || sub[subStart[below]] != j);
        if (together) {
            Primitives::DotTwo(&length, factor + first, sub + subStart[j], &belowLength, factor + belowFirst,
                               sub + subStart[below], &laneCount, rhsBlock, lane, laneBelow);
            FinishBackward(rhsBlock, lanes, j, diag[j], lane);
            FinishBackward(rhsBlock, lanes, below, diag[below], laneBelow);
            j -= 2;
        } else {
            Primitives::Dot(&length, &laneCount, factor + first, sub + subStart[j], rhsBlock, lane);
            FinishBackward(rhsBlock, lanes, j, diag[j], lane);
            j -= 1;
        }
    }
}

// Both passes; a full block of MaxInterleavedRhs vectors, the usual one,
// with its width known when compiling, so the lanes' loops and the portable
// primitives' choice of width are settled then.
template <typename Primitives>
void SolveBoth(int order, int lanes, const int* colStart, double* factorValues, const int* subStart, int* sub,
               const double* diag, double* rhsBlock)
{
    double* const factor = factorValues - 1;
    if (lanes == MaxInterleavedRhs) {
        ForwardByPanels<Primitives, MaxInterleavedRhs>(order, lanes, colStart, factorValues, subStart, sub, diag,
                                                       rhsBlock);
        Backward<Primitives, MaxInterleavedRhs>(order, lanes, colStart, factor, subStart, sub, diag, rhsBlock);
    } else {
        ForwardByPanels<Primitives, 0>(order, lanes, colStart, factorValues, subStart, sub, diag, rhsBlock);
        Backward<Primitives, 0>(order, lanes, colStart, factor, subStart, sub, diag, rhsBlock);
    }
}

}  // namespace

// SolveFactored for up to MaxInterleavedRhs right-hand sides held side by
// side, which must equal it bit for bit: entry i of vector r sits in element
// (i - 1) * rhsCount + r - 1, so every value of L is loaded once and applied
// to all vectors in adjacent lanes (e_daxpyim and e_dmaxpyim forward, e_ddotim
// backward), while each vector keeps its own order of operations: forward
// y(j) = b(j) / L(j,j), then -y(j) L(:,j) scattered, every entry receiving its
// terms in column order; backward b(j) minus the dot product of the column
// summed from 0.0 in position order, then divided by L(j,j). wideVectors 1
// works the rows on vectors of 4 doubles (only where e_widevectors() is 1).
void SolveFactoredInterleaved(int* n, int* rhsCount, int* columnStart, double* factorValues, int* subscriptStart,
                              int* subscripts, double* diagonal, int* wideVectors, double* rhsBlock)
{
    const int order = *n;
    const int lanes = *rhsCount;
    if (order < 1 || lanes < 1 || lanes > MaxInterleavedRhs) {
        return;
    }

    // 1-based views.
    const int* const colStart = columnStart - 1;
    const int* const subStart = subscriptStart - 1;
    int* const sub = subscripts - 1;
    const double* const diag = diagonal - 1;
    if (*wideVectors == 1) {
        SolveBoth<WidePrimitives>(order, lanes, colStart, factorValues, subStart, sub, diag, rhsBlock);
    } else {
        SolveBoth<PortablePrimitives>(order, lanes, colStart, factorValues, subStart, sub, diag, rhsBlock);
    }
}
