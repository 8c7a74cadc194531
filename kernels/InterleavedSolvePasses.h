#pragma once

// The forward and backward passes of SolveFactoredInterleaved, as templates
// on a family of vector types (a Wide type of 2, 4 or 8 doubles, as the
// primitives of SparseBlas.h take it). Each file that includes this header
// builds the passes for its own instruction set, with the primitives inlined
// into them, so a column of a few rows costs no call; every width gives the
// same bits. Everything here has internal linkage, so that no copy built for
// wider vectors can stand in for the portable one.

#include "CholeskyKernels.h"
#include "SparseBlas.h"
#include "ZevraAssert.h"

#include <cstring>
#include <type_traits>

namespace {

// The backward walk visits the columns from last to first, an order the
// hardware's stream prefetchers do not follow. While column j is worked, the
// values ValuesAhead positions below its own are requested (the columns lie
// one after another, so they are read that much later), and the first row
// numbers of the column RowsAhead columns further down the walk.
constexpr int ValuesAhead = 1024;
constexpr int RowsAhead = 16;
constexpr int DoublesPerLine = 8;

// How many steps ahead of the ordered backward walk a column's values and
// first row numbers are requested: its columns follow no fixed direction.
constexpr int StepsAhead = 4;

// The fewest shared rows from which a single vector's panel is applied in
// row blocks.
constexpr int RowBlocksFrom = 16;

// The most columns the forward pass applies together. Each is a stream of
// values read side by side with the others; wider panels saved no time on
// the grids measured.
constexpr int PanelColumns = 8;

// Only hints: nothing is read or written. Positions are 1-based.
inline void RequestAhead(OneBased<const double> values, int first, int length, const int* rows)
{
    const long lowest = static_cast<long>(first) - ValuesAhead;
    for (long position = lowest + length; position >= lowest && position >= 1; position -= DoublesPerLine) {
        __builtin_prefetch(values.At(position));
    }
    __builtin_prefetch(rows);
}


// The vectors a single vector's row blocks are worked on: the family's,
// up to 4 doubles, the widest e_dmaxpyi's blocks take.
typedef double FourLanes __attribute__((vector_size(32)));

template <typename Vectors>
struct RowBlockVectors {
    typedef typename std::conditional<(sizeof(typename Vectors::Wide) > sizeof(FourLanes)), FourLanes,
                                      typename Vectors::Wide>::type Wide;
};

// Requests the values and the first row numbers of a column: positions
// first .. first + length - 1 (1-based), rows from rows on. Only hints.
inline void RequestColumn(OneBased<const double> values, int first, int length, const int* rows)
{
    for (int position = first; position < first + length; position += DoublesPerLine) {
        __builtin_prefetch(values.At(position));
    }
    if (length > 0) {
        __builtin_prefetch(values.At(first + length - 1));
    }
    __builtin_prefetch(rows);
}

// The finishing steps of a row of lanes: Lanes known when compiling works
// the row as whole vectors of the width the primitives load it with (one
// division for all 8 lanes on vectors of 8 doubles), since a wide load that
// finds only narrower stores before it waits until they have reached the
// cache; otherwise in pairs and a last single lane. Each lane is divided on
// its own, as a scalar would be.
template <typename Vectors, int Lanes>
struct LaneRow {
    typedef sparse_blas_detail::LaneVector<Vectors, Lanes> Vector;
    static constexpr int Width = sizeof(Vector) / sizeof(double);
};

template <typename Vectors>
struct LaneRow<Vectors, 0> {
    typedef sparse_blas_detail::Pair Vector;
    static constexpr int Width = 2;
};

template <typename Vector>
inline Vector LoadVector(const double* p)
{
    Vector vector;
    std::memcpy(&vector, p, sizeof vector);
    return vector;
}

template <typename Vector>
inline void StoreVector(double* p, Vector vector)
{
    std::memcpy(p, &vector, sizeof vector);
}

// Entry j of every vector becomes (entry - dot) / pivot, the reference's
// x(j) = (y(j) - L(:,j) . x) / L(j,j); a column without entries has dot 0.0
// from the dot product, and y - 0.0 is y.
template <typename Vectors, int Lanes>
inline void FinishBackward(double* rhsBlock, int lanes, int j, double pivot, const double* dot)
{
    typedef typename LaneRow<Vectors, Lanes>::Vector Vector;
    constexpr int Width = LaneRow<Vectors, Lanes>::Width;
    double* const entry = rhsBlock + static_cast<long>(j - 1) * lanes;
    int r = 0;
    for (; r + Width <= lanes; r += Width) {
        StoreVector(entry + r, (LoadVector<Vector>(entry + r) - LoadVector<Vector>(dot + r)) / pivot);
    }
    if (r < lanes) {
        entry[r] = (entry[r] - dot[r]) / pivot;
    }
}

// Entry j of every vector becomes y(j) = entry / pivot, and its multiplier -y(j).
template <typename Vectors, int Lanes>
inline void FinishForward(double* entry, int lanes, double pivot, double* multiplier)
{
    typedef typename LaneRow<Vectors, Lanes>::Vector Vector;
    constexpr int Width = LaneRow<Vectors, Lanes>::Width;
    int r = 0;
    for (; r + Width <= lanes; r += Width) {
        const Vector y = LoadVector<Vector>(entry + r) / pivot;
        StoreVector(entry + r, y);
        StoreVector(multiplier + r, -y);
    }
    if (r < lanes) {
        const double y = entry[r] / pivot;
        entry[r] = y;
        multiplier[r] = -y;
    }
}

// Whether column j + 1 holds exactly the rows of column j after its first,
// and that first row is j + 1: the two columns then share the rows below.
inline bool NextColumnNests(OneBased<const int> colStart, OneBased<const int> subStart, OneBased<const int> sub, int j)
{
    const int length = colStart[j + 1] - colStart[j];
    return length >= 1 && sub[subStart[j]] == j + 1 && subStart[j + 1] == subStart[j] + 1 &&
           colStart[j + 2] - colStart[j + 1] == length - 1;
}

// The forward pass, a panel of columns at a time: column j + 1 joins the
// panel of column j when its rows are those of j without the first, row j + 1,
// so that all columns of the panel share the rows below it. Each column is
// finished and applied to the panel's own rows in turn; then all of them are
// applied to the shared rows at once, in column order (as e_dmaxpyim does),
// so every entry still gets its terms in column order. A panel that shares
// fewer rows applies each column whole, as soon as it is finished. The
// views are 1-based; the primitives take the values from their start, with
// 1-based offsets.
template <typename Vectors, int FixedLanes>
void ForwardByPanels(int order, int blockLanes, OneBased<const int> colStart, OneBased<const double> factor,
                     OneBased<const int> subStart, OneBased<const int> sub, OneBased<const double> diag,
                     double* rhsBlock)
{
    using namespace sparse_blas_detail;
    const double* const factorValues = factor.Data();
    const int lanes = FixedLanes > 0 ? FixedLanes : blockLanes;
    double panelLane[PanelColumns * MaxInterleavedRhs];
    int panelOffset[PanelColumns];
    ZEVRA_ASSERT(lanes >= 1 && lanes <= MaxInterleavedRhs);
    for (int j = 1; j <= order;) {
        int width = 1;
        while (width < PanelColumns && j + width <= order && NextColumnNests(colStart, subStart, sub, j + width - 1)) {
            ++width;
        }
        // Below TiledRowsFrom shared rows the columns would be applied one
        // at a time anyway; then each column is applied whole at once. A
        // single vector's rows are worked in blocks (e_dmaxpyi's arithmetic)
        // from fewer rows on.
        const int last = j + width - 1;
        const int shared = colStart[last + 1] - colStart[last];
        const bool tiled = shared >= (FixedLanes == 1 ? RowBlocksFrom : TiledRowsFrom);
        for (int c = 0; c < width; ++c) {
            const int column = j + c;
            double* const entry = rhsBlock + static_cast<long>(column - 1) * lanes;
            double* const multiplier = panelLane + c * lanes;
            FinishForward<Vectors, FixedLanes>(entry, lanes, diag[column], multiplier);
            const int inside = tiled ? width - 1 - c : colStart[column + 1] - colStart[column];
            if (inside >= 1) {
                AddColumnToInterleaved<Vectors>(inside, lanes, multiplier, factor.At(colStart[column]),
                                                sub.At(subStart[column]), rhsBlock);
            }
            panelOffset[c] = colStart[column] + inside;
        }
        if (tiled && FixedLanes == 1) {
            AddColumnsInRowBlocks<RowBlockVectors<Vectors>>(shared, width, panelLane, panelOffset, factorValues,
                                                            sub.At(subStart[last]), rhsBlock);
        } else if (tiled) {
            AddColumnsToInterleaved<Vectors>(shared, width, lanes, panelLane, panelOffset, factorValues,
                                             sub.At(subStart[last]), rhsBlock);
        }
        j += width;
    }
}

// The backward pass, columns from last to first; column j - 1 is worked
// together with column j when it has no entry in row j, the only row of
// j - 1 that column j computes, so that both dot products are in flight at
// once. Views 1-based as the caller's.
template <typename Vectors, int FixedLanes>
void Backward(int order, int blockLanes, OneBased<const int> colStart, OneBased<const double> factor,
              OneBased<const int> subStart, OneBased<const int> sub, OneBased<const double> diag, double* rhsBlock)
{
    using namespace sparse_blas_detail;
    double lane[MaxInterleavedRhs];
    double laneBelow[MaxInterleavedRhs];
    const int lanes = FixedLanes > 0 ? FixedLanes : blockLanes;
    for (int j = order; j >= 1;) {
        const int first = colStart[j];
        const int length = colStart[j + 1] - first;
        RequestAhead(factor, first, length, RowsOfColumn(subStart, sub, j > RowsAhead ? j - RowsAhead : 1));
        const int below = j - 1;
        const int belowFirst = below >= 1 ? colStart[below] : 0;
        const int belowLength = below >= 1 ? first - belowFirst : 0;
        const bool together = below >= 1 && (belowLength == 0 || sub[subStart[below]] != j);
        if (together) {
            DotTwoColumnsWithInterleaved<Vectors>(length, factor.At(first), RowsOfColumn(subStart, sub, j),
                                                  belowLength, factor.At(belowFirst),
                                                  RowsOfColumn(subStart, sub, below), lanes, rhsBlock, lane,
                                                  laneBelow);
            FinishBackward<Vectors, FixedLanes>(rhsBlock, lanes, j, diag[j], lane);
            FinishBackward<Vectors, FixedLanes>(rhsBlock, lanes, below, diag[below], laneBelow);
            j -= 2;
        } else {
            DotColumnWithInterleaved<Vectors>(length, lanes, factor.At(first), RowsOfColumn(subStart, sub, j),
                                              rhsBlock, lane);
            FinishBackward<Vectors, FixedLanes>(rhsBlock, lanes, j, diag[j], lane);
            j -= 1;
        }
    }
}

// The column an entry of OrderBackwardColumns' order names, whether it
// opens a pair (negative) or not.
inline int ColumnOfEntry(int entry) { return entry < 0 ? -entry : entry; }

// The backward pass in the steps of an order from OrderBackwardColumns: a
// negative entry -j works column j together with the next entry's column,
// the two independent, so both dot products are in flight at once. While a
// step is worked, the values and the first row numbers of the column
// StepsAhead entries further on are requested.
template <typename Vectors, int FixedLanes>
void BackwardInOrder(int order, int blockLanes, OneBased<const int> colStart, OneBased<const double> factor,
                     OneBased<const int> subStart, OneBased<const int> sub, OneBased<const double> diag,
                     const int* backwardOrder, double* rhsBlock)
{
    using namespace sparse_blas_detail;
    double lane[MaxInterleavedRhs];
    double laneOther[MaxInterleavedRhs];
    const int lanes = FixedLanes > 0 ? FixedLanes : blockLanes;
    for (int step = 0; step < order; ++step) {
        if (step + StepsAhead < order) {
            const int later = ColumnOfEntry(backwardOrder[step + StepsAhead]);
            RequestColumn(factor, colStart[later], colStart[later + 1] - colStart[later],
                          RowsOfColumn(subStart, sub, later));
        }
        const int j = ColumnOfEntry(backwardOrder[step]);
        const int first = colStart[j];
        const int length = colStart[j + 1] - first;
        if (backwardOrder[step] < 0) {
            const int other = backwardOrder[++step];
            const int otherFirst = colStart[other];
            const int otherLength = colStart[other + 1] - otherFirst;
            DotTwoColumnsWithInterleaved<Vectors>(length, factor.At(first), RowsOfColumn(subStart, sub, j),
                                                  otherLength, factor.At(otherFirst),
                                                  RowsOfColumn(subStart, sub, other), lanes, rhsBlock, lane,
                                                  laneOther);
            FinishBackward<Vectors, FixedLanes>(rhsBlock, lanes, j, diag[j], lane);
            FinishBackward<Vectors, FixedLanes>(rhsBlock, lanes, other, diag[other], laneOther);
        } else {
            DotColumnWithInterleaved<Vectors>(length, lanes, factor.At(first), RowsOfColumn(subStart, sub, j),
                                              rhsBlock, lane);
            FinishBackward<Vectors, FixedLanes>(rhsBlock, lanes, j, diag[j], lane);
        }
    }
}

// Both passes over a block of 1 .. MaxInterleavedRhs vectors, its layout and
// arguments those of SolveFactoredInterleaved; the backward pass in the
// order backwardOrder gives, or from the last column to the first where it
// is null. A full block, the usual one, and a single vector have their width
// known when compiling, so the lanes' loops are settled then.
template <typename Vectors, int FixedLanes>
void SolveBothPasses(int order, int lanes, OneBased<const int> colStart, OneBased<const double> factor,
                     OneBased<const int> subStart, OneBased<const int> sub, OneBased<const double> diag,
                     const int* backwardOrder, double* rhsBlock)
{
    ForwardByPanels<Vectors, FixedLanes>(order, lanes, colStart, factor, subStart, sub, diag, rhsBlock);
    if (backwardOrder != nullptr) {
        BackwardInOrder<Vectors, FixedLanes>(order, lanes, colStart, factor, subStart, sub, diag, backwardOrder,
                                             rhsBlock);
    } else {
        Backward<Vectors, FixedLanes>(order, lanes, colStart, factor, subStart, sub, diag, rhsBlock);
    }
}

template <typename Vectors>
void SolveInterleavedPasses(const FactorStructure& structure, const ConstFactorValuesView& values, int lanes,
                            const int* backwardOrder, double* rhsBlock)
{
    const int order = structure.order;
    const OneBased<const int> colStart = structure.columnStart;
    const OneBased<const int> subStart = structure.subscriptStart;
    const OneBased<const int> sub = structure.subscripts;
    const OneBased<const double> factor = values.factorValues;
    const OneBased<const double> diag = values.diagonal;
    if (lanes == MaxInterleavedRhs) {
        SolveBothPasses<Vectors, MaxInterleavedRhs>(order, lanes, colStart, factor, subStart, sub, diag,
                                                    backwardOrder, rhsBlock);
    } else if (lanes == 1) {
        SolveBothPasses<Vectors, 1>(order, lanes, colStart, factor, subStart, sub, diag, backwardOrder, rhsBlock);
    } else {
        SolveBothPasses<Vectors, 0>(order, lanes, colStart, factor, subStart, sub, diag, backwardOrder, rhsBlock);
    }
}

}  // namespace
