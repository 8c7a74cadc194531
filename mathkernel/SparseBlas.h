#pragma once

// Vector primitives of the math kernel, Sparse BLAS level 1 style: every
// argument by pointer, index lists 1-based (index value i addresses y[i - 1]).
// They are defined inline because the factorization and the solves call them
// once per column update; a call then costs what the loop itself costs.

#include <cstring>
#include <type_traits>

// Zeroes count elements of x, stride apart.
inline void e_izero(const int* count, int* x, const int* stride)
{
    const int n = *count;
    const int step = *stride;
    for (int k = 0; k < n; ++k) {
        x[k * step] = 0;
    }
}

inline void e_dzero(const int* count, double* x, const int* stride)
{
    const int n = *count;
    const int step = *stride;
    for (int k = 0; k < n; ++k) {
        x[k * step] = 0.0;
    }
}

// y(index(k)) += a * x(k) for k = 1 .. count.
inline void e_daxpyi(const int* count, const double* a, const double* x, const int* index, double* y)
{
    const int n = *count;
    const double alpha = *a;
    for (int k = 0; k < n; ++k) {
        y[index[k] - 1] += alpha * x[k];
    }
}

// The sum of x(k) * y(index(k)) for k = 1 .. count, added in increasing k.
inline double e_ddoti(const int* count, const double* x, const int* index, const double* y)
{
    const int n = *count;
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        sum += x[k] * y[index[k] - 1];
    }
    return sum;
}

namespace sparse_blas_detail {

// Two adjacent doubles worked as one vector; the compiler maps it onto the
// vector registers of the target, each lane rounded as a scalar would be.
typedef double Pair __attribute__((vector_size(16)));

// Columns ahead of the one being applied whose rows are requested from
// memory: each column's stretch starts at a place the hardware cannot guess,
// and its first load otherwise waits for the cache.
constexpr int ColumnsAhead = 16;

// e_dmaxpyi on the Count * lanes rows from row t on (t counted from 0),
// worked on Count vectors whose sums stay in registers while the columns are
// applied one after another. Vectors names the caller's family of vector
// types; it is part of every instantiation so that the code of one family
// is never taken for another's when the linker merges inline functions.
template <typename Vectors, typename Vector, int Count>
inline void AddColumnsToRows(int t, int columns, const double* a, const int* offset, const double* x,
                             const int* index, double* y)
{
    constexpr int Lanes = sizeof(Vector) / sizeof(double);
    constexpr int Rows = Lanes * Count;
    // Increasing indices that span exactly the block are consecutive: then
    // the sums are read and written as vectors.
    const bool consecutive = index[t + Rows - 1] - index[t] == Rows - 1;
    double* const run = y + index[t] - 1;
    Vector sum[Count];
    for (int v = 0; v < Count; ++v) {
        if (consecutive) {
            std::memcpy(&sum[v], run + Lanes * v, sizeof sum[v]);
        } else {
            double gathered[Lanes];
            for (int lane = 0; lane < Lanes; ++lane) {
                gathered[lane] = y[index[t + Lanes * v + lane] - 1];
            }
            std::memcpy(&sum[v], gathered, sizeof sum[v]);
        }
    }
    for (int c = 0; c < columns; ++c) {
        const double alpha = a[c];
        const double* const column = x + offset[c] - 1 + t;
        if (c + ColumnsAhead < columns) {
            const double* const later = x + offset[c + ColumnsAhead] - 1 + t;
            for (int line = 0; line < Rows; line += 8) {
                __builtin_prefetch(later + line);
            }
            __builtin_prefetch(later + Rows - 1);
        }
        for (int v = 0; v < Count; ++v) {
            Vector value;
            std::memcpy(&value, column + Lanes * v, sizeof value);
            sum[v] += alpha * value;
        }
    }
    for (int v = 0; v < Count; ++v) {
        if (consecutive) {
            std::memcpy(run + Lanes * v, &sum[v], sizeof sum[v]);
        } else {
            double scattered[Lanes];
            std::memcpy(scattered, &sum[v], sizeof sum[v]);
            for (int lane = 0; lane < Lanes; ++lane) {
                y[index[t + Lanes * v + lane] - 1] = scattered[lane];
            }
        }
    }
}

// e_dmaxpyi on the last Rest rows (fewer than 16) from row t on, in one pass
// over the columns: Rest / lanes vectors of Vectors::Wide, then a Pair
// where the wide vectors hold 4 and two rows are left, then a last odd row
// alone, all summed side by side, each lane rounded as a scalar would be.
// Their sums are gathered from y and scattered back once.
template <typename Vectors, int Rest>
inline void AddColumnsToLastRows(int t, int columns, const double* a, const int* offset, const double* x,
                                 const int* index, double* y)
{
    typedef typename Vectors::Wide Wide;
    constexpr int Lanes = sizeof(Wide) / sizeof(double);
    constexpr int WideCount = Rest / Lanes;
    constexpr bool HasPair = Lanes == 4 && Rest % Lanes >= 2;
    constexpr bool HasSingle = Rest % 2 == 1;
    constexpr int PairRow = WideCount * Lanes;
    constexpr int SingleRow = Rest - 1;
    Wide sum[WideCount > 0 ? WideCount : 1];
    Pair pairSum = {0.0, 0.0};
    double single = 0.0;
    for (int v = 0; v < WideCount; ++v) {
        double gathered[Lanes];
        for (int lane = 0; lane < Lanes; ++lane) {
            gathered[lane] = y[index[t + Lanes * v + lane] - 1];
        }
        std::memcpy(&sum[v], gathered, sizeof sum[v]);
    }
    if constexpr (HasPair) {
        pairSum = Pair{y[index[t + PairRow] - 1], y[index[t + PairRow + 1] - 1]};
    }
    if constexpr (HasSingle) {
        single = y[index[t + SingleRow] - 1];
    }
    for (int c = 0; c < columns; ++c) {
        const double alpha = a[c];
        const double* const column = x + offset[c] - 1 + t;
        for (int v = 0; v < WideCount; ++v) {
            Wide value;
            std::memcpy(&value, column + Lanes * v, sizeof value);
            sum[v] += alpha * value;
        }
        if constexpr (HasPair) {
            Pair value;
            std::memcpy(&value, column + PairRow, sizeof value);
            pairSum += alpha * value;
        }
        if constexpr (HasSingle) {
            single += alpha * column[SingleRow];
        }
    }
    for (int v = 0; v < WideCount; ++v) {
        double scattered[Lanes];
        std::memcpy(scattered, &sum[v], sizeof sum[v]);
        for (int lane = 0; lane < Lanes; ++lane) {
            y[index[t + Lanes * v + lane] - 1] = scattered[lane];
        }
    }
    if constexpr (HasPair) {
        y[index[t + PairRow] - 1] = pairSum[0];
        y[index[t + PairRow + 1] - 1] = pairSum[1];
    }
    if constexpr (HasSingle) {
        y[index[t + SingleRow] - 1] = single;
    }
}

// The body of e_dmaxpyi for a family of vector types: Vectors::Wide holds
// 2 or 4 doubles and works the blocks of 16 rows; the rows left after them
// are worked in one more pass (AddColumnsToLastRows).
template <typename Vectors>
inline void AddColumnsInRowBlocks(int n, int columns, const double* a, const int* offset, const double* x,
                                  const int* index, double* y)
{
    typedef typename Vectors::Wide Wide;
    constexpr int Lanes = sizeof(Wide) / sizeof(double);
    int t = 0;
    for (; t + 16 <= n; t += 16) {
        AddColumnsToRows<Vectors, Wide, 16 / Lanes>(t, columns, a, offset, x, index, y);
    }
    switch (n - t) {
    case 1: AddColumnsToLastRows<Vectors, 1>(t, columns, a, offset, x, index, y); return;
    case 2: AddColumnsToLastRows<Vectors, 2>(t, columns, a, offset, x, index, y); return;
    case 3: AddColumnsToLastRows<Vectors, 3>(t, columns, a, offset, x, index, y); return;
    case 4: AddColumnsToLastRows<Vectors, 4>(t, columns, a, offset, x, index, y); return;
    case 5: AddColumnsToLastRows<Vectors, 5>(t, columns, a, offset, x, index, y); return;
    case 6: AddColumnsToLastRows<Vectors, 6>(t, columns, a, offset, x, index, y); return;
    case 7: AddColumnsToLastRows<Vectors, 7>(t, columns, a, offset, x, index, y); return;
    case 8: AddColumnsToLastRows<Vectors, 8>(t, columns, a, offset, x, index, y); return;
    case 9: AddColumnsToLastRows<Vectors, 9>(t, columns, a, offset, x, index, y); return;
    case 10: AddColumnsToLastRows<Vectors, 10>(t, columns, a, offset, x, index, y); return;
    case 11: AddColumnsToLastRows<Vectors, 11>(t, columns, a, offset, x, index, y); return;
    case 12: AddColumnsToLastRows<Vectors, 12>(t, columns, a, offset, x, index, y); return;
    case 13: AddColumnsToLastRows<Vectors, 13>(t, columns, a, offset, x, index, y); return;
    case 14: AddColumnsToLastRows<Vectors, 14>(t, columns, a, offset, x, index, y); return;
    case 15: AddColumnsToLastRows<Vectors, 15>(t, columns, a, offset, x, index, y); return;
    default: return;
    }
}

// The vectors every target has: pairs of doubles.
struct PortableVectors {
    typedef Pair Wide;
};

}  // namespace sparse_blas_detail

// Several columns into one vector: y(index(t)) += a(c) * x(offset(c) + t - 1)
// for c = 1 .. columnCount in turn, for t = 1 .. count; every entry of y gets
// the columns' terms in column order, as columnCount e_daxpyi calls in that
// order would give it. The indices must increase strictly, as the rows of a
// column of L do. Blocks of rows are worked at once, each lane one row,
// so the rounding is that of the calls it replaces.
inline void e_dmaxpyi(const int* count, const int* columnCount, const double* a, const int* offset,
                      const double* x, const int* index, double* y)
{
    using namespace sparse_blas_detail;
    AddColumnsInRowBlocks<PortableVectors>(*count, *columnCount, a, offset, x, index, y);
}

// e_dmaxpyi with its row blocks worked on vectors of 4 doubles (AVX2 on
// x86-64), the same operations lane by lane, so the same bits. Only where
// e_widevectors() is 1; elsewhere it is e_dmaxpyi.
void e_dmaxpyiw(const int* count, const int* columnCount, const double* a, const int* offset, const double* x,
                const int* index, double* y);

// 1 when this build and processor can run e_dmaxpyiw on wide vectors, else 0.
int e_widevectors();

namespace sparse_blas_detail {

// The vector type that works Lanes interleaved vectors for a family: the
// family's Wide type where a row of the block holds whole ones, else Pair.
template <typename Vectors, int Lanes>
using LaneVector = typename std::conditional<Lanes * sizeof(double) >= sizeof(typename Vectors::Wide),
                                             typename Vectors::Wide, Pair>::type;

// e_daxpyim and e_ddotim for an even number of vectors known when
// compiling, a row of the block worked as Lanes / (doubles of Vector)
// vectors; the multipliers and the sums stay in registers. Every load and
// store moves one whole Vector, so none waits on a store of another width.
template <typename Vectors, int Lanes>
inline void AddColumnToLanes(int n, const double* a, const double* x, const int* index, double* y)
{
    typedef LaneVector<Vectors, Lanes> Vector;
    constexpr int Width = sizeof(Vector) / sizeof(double);
    constexpr int Count = Lanes / Width;
    Vector multiplier[Count];
    for (int v = 0; v < Count; ++v) {
        std::memcpy(&multiplier[v], a + Width * v, sizeof multiplier[v]);
    }
    for (int t = 0; t < n; ++t) {
        double* const target = y + static_cast<long>(index[t] - 1) * Lanes;
        const double value = x[t];
        for (int v = 0; v < Count; ++v) {
            Vector entry;
            std::memcpy(&entry, target + Width * v, sizeof entry);
            entry += multiplier[v] * value;
            std::memcpy(target + Width * v, &entry, sizeof entry);
        }
    }
}

template <typename Vectors, int Lanes>
inline void DotColumnWithLanes(int n, const double* x, const int* index, const double* y, double* dot)
{
    typedef LaneVector<Vectors, Lanes> Vector;
    constexpr int Width = sizeof(Vector) / sizeof(double);
    constexpr int Count = Lanes / Width;
    Vector sum[Count];
    for (int v = 0; v < Count; ++v) {
        sum[v] = Vector{};
    }
    for (int t = 0; t < n; ++t) {
        const double* const source = y + static_cast<long>(index[t] - 1) * Lanes;
        const double value = x[t];
        for (int v = 0; v < Count; ++v) {
            Vector entry;
            std::memcpy(&entry, source + Width * v, sizeof entry);
            sum[v] += value * entry;
        }
    }
    for (int v = 0; v < Count; ++v) {
        std::memcpy(dot + Width * v, &sum[v], sizeof sum[v]);
    }
}

// The body of e_daxpyim for a family of vector types.
template <typename Vectors>
inline void AddColumnToInterleaved(int n, int lanes, const double* a, const double* x, const int* index, double* y)
{
    switch (lanes) {
    case 2: AddColumnToLanes<Vectors, 2>(n, a, x, index, y); return;
    case 4: AddColumnToLanes<Vectors, 4>(n, a, x, index, y); return;
    case 8: AddColumnToLanes<Vectors, 8>(n, a, x, index, y); return;
    default: break;
    }
    for (int t = 0; t < n; ++t) {
        double* const target = y + static_cast<long>(index[t] - 1) * lanes;
        for (int r = 0; r < lanes; ++r) {
            target[r] += a[r] * x[t];
        }
    }
}

// The body of e_ddotim for a family of vector types.
template <typename Vectors>
inline void DotColumnWithInterleaved(int n, int lanes, const double* x, const int* index, const double* y,
                                     double* dot)
{
    switch (lanes) {
    case 2: DotColumnWithLanes<Vectors, 2>(n, x, index, y, dot); return;
    case 4: DotColumnWithLanes<Vectors, 4>(n, x, index, y, dot); return;
    case 8: DotColumnWithLanes<Vectors, 8>(n, x, index, y, dot); return;
    default: break;
    }
    for (int r = 0; r < lanes; ++r) {
        dot[r] = 0.0;
    }
    for (int t = 0; t < n; ++t) {
        const double* const source = y + static_cast<long>(index[t] - 1) * lanes;
        for (int r = 0; r < lanes; ++r) {
            dot[r] += x[t] * source[r];
        }
    }
}

}  // namespace sparse_blas_detail

// One column into several vectors stored interleaved (entry i of vector r in
// element (i - 1) * k + r - 1): y((index(t) - 1) * k + r) += a(r) * x(t) for
// t = 1 .. count and r = 1 .. k, as k e_daxpyi calls, one per vector.
inline void e_daxpyim(const int* count, const int* k, const double* a, const double* x, const int* index, double* y)
{
    using namespace sparse_blas_detail;
    if (*k == 1) {
        e_daxpyi(count, a, x, index, y);
        return;
    }
    AddColumnToInterleaved<PortableVectors>(*count, *k, a, x, index, y);
}

namespace sparse_blas_detail {

// e_dmaxpyim on Rows rows from row t on (t counted from 0) for a number of
// vectors known when compiling: the rows' entries stay in registers while
// the columns are applied one after another, and each column's multipliers
// are loaded once for all the rows.
template <typename Vectors, int Lanes, int Rows>
inline void AddColumnsToLaneRows(int t, int columns, const double* a, const int* offset, const double* x,
                                 const int* index, double* y)
{
    typedef LaneVector<Vectors, Lanes> Vector;
    constexpr int Width = sizeof(Vector) / sizeof(double);
    constexpr int Count = Lanes / Width;
    double* target[Rows];
    Vector sum[Rows][Count];
    for (int row = 0; row < Rows; ++row) {
        target[row] = y + static_cast<long>(index[t + row] - 1) * Lanes;
        for (int v = 0; v < Count; ++v) {
            std::memcpy(&sum[row][v], target[row] + Width * v, sizeof sum[row][v]);
        }
    }
    for (int c = 0; c < columns; ++c) {
        const double* const column = x + offset[c] - 1 + t;
        Vector multiplier[Count];
        for (int v = 0; v < Count; ++v) {
            std::memcpy(&multiplier[v], a + c * Lanes + Width * v, sizeof multiplier[v]);
        }
        for (int row = 0; row < Rows; ++row) {
            const double value = column[row];
            for (int v = 0; v < Count; ++v) {
                sum[row][v] += multiplier[v] * value;
            }
        }
    }
    for (int row = 0; row < Rows; ++row) {
        for (int v = 0; v < Count; ++v) {
            std::memcpy(target[row] + Width * v, &sum[row][v], sizeof sum[row][v]);
        }
    }
}

// How far ahead of the rows being worked the columns' values are requested
// from memory, in rows: the columns are read side by side, one stream each,
// more streams than the hardware's prefetchers follow.
constexpr int ValueRowsAhead = 32;

// Fewer rows than this are worked one column at a time, each column's values
// read as one stream: the requests ahead do not pay for so short a stretch.
constexpr int TiledRowsFrom = 64;

template <typename Vectors, int Lanes, int Rows>
inline void AddColumnsToLanes(int n, int columns, const double* a, const int* offset, const double* x,
                              const int* index, double* y)
{
    static_assert(8 % Rows == 0, "a line of values is requested once per eight rows");
    int t = 0;
    for (; t + Rows <= n; t += Rows) {
        if (t % 8 == 0) {
            for (int c = 0; c < columns; ++c) {
                __builtin_prefetch(x + offset[c] - 1 + t + ValueRowsAhead);
            }
        }
        AddColumnsToLaneRows<Vectors, Lanes, Rows>(t, columns, a, offset, x, index, y);
    }
    for (; t < n; ++t) {
        AddColumnsToLaneRows<Vectors, Lanes, 1>(t, columns, a, offset, x, index, y);
    }
}

// The body of e_dmaxpyim for a family of vector types.
template <typename Vectors>
inline void AddColumnsToInterleaved(int n, int columns, int lanes, const double* a, const int* offset,
                                    const double* x, const int* index, double* y)
{
    if (n >= TiledRowsFrom) {
        switch (lanes) {
        case 2: AddColumnsToLanes<Vectors, 2, 4>(n, columns, a, offset, x, index, y); return;
        case 4: AddColumnsToLanes<Vectors, 4, 2>(n, columns, a, offset, x, index, y); return;
        case 8: AddColumnsToLanes<Vectors, 8, 2>(n, columns, a, offset, x, index, y); return;
        default: break;
        }
    }
    for (int c = 0; c < columns; ++c) {
        AddColumnToInterleaved<Vectors>(n, lanes, a + c * lanes, x + offset[c] - 1, index, y);
    }
}

}  // namespace sparse_blas_detail

// Several columns into several interleaved vectors (layout as e_daxpyim):
// y((index(t) - 1) * k + r) += a((c - 1) * k + r) * x(offset(c) + t - 1) for
// c = 1 .. columnCount in turn, for t = 1 .. count and r = 1 .. k; every
// entry gets the columns' terms in column order, as columnCount e_daxpyim
// calls in that order would give it. The indices must be distinct.
inline void e_dmaxpyim(const int* count, const int* columnCount, const int* k, const double* a, const int* offset,
                       const double* x, const int* index, double* y)
{
    using namespace sparse_blas_detail;
    if (*k == 1) {
        for (int c = 0; c < *columnCount; ++c) {
            e_daxpyi(count, a + c, x + offset[c] - 1, index, y);
        }
        return;
    }
    AddColumnsToInterleaved<PortableVectors>(*count, *columnCount, *k, a, offset, x, index, y);
}

// One column dotted with several interleaved vectors (layout as e_daxpyim):
// dot(r) = the sum of x(t) * y((index(t) - 1) * k + r) for t = 1 .. count,
// added in increasing t from 0.0, for r = 1 .. k, as k e_ddoti calls.
inline void e_ddotim(const int* count, const int* k, const double* x, const int* index, const double* y, double* dot)
{
    using namespace sparse_blas_detail;
    if (*k == 1) {
        *dot = e_ddoti(count, x, index, y);
        return;
    }
    DotColumnWithInterleaved<PortableVectors>(*count, *k, x, index, y, dot);
}

namespace sparse_blas_detail {

// Both dot products of e_ddotim2 for a number of vectors known when
// compiling: the shorter column's terms alternate with the longer one's, so
// two chains of additions are in flight, each in its own position order.
template <typename Vectors, int Lanes>
inline void DotTwoColumnsWithLanes(int n1, const double* x1, const int* index1, int n2, const double* x2,
                                   const int* index2, const double* y, double* dot1, double* dot2)
{
    typedef LaneVector<Vectors, Lanes> Vector;
    constexpr int Width = sizeof(Vector) / sizeof(double);
    constexpr int Count = Lanes / Width;
    Vector sum1[Count], sum2[Count];
    for (int v = 0; v < Count; ++v) {
        sum1[v] = Vector{};
        sum2[v] = Vector{};
    }
    auto add = [y](Vector* sum, double value, int row) {
        const double* const source = y + static_cast<long>(row - 1) * Lanes;
        for (int v = 0; v < Count; ++v) {
            Vector entry;
            std::memcpy(&entry, source + Width * v, sizeof entry);
            sum[v] += value * entry;
        }
    };
    const int common = n1 < n2 ? n1 : n2;
    for (int t = 0; t < common; ++t) {
        add(sum1, x1[t], index1[t]);
        add(sum2, x2[t], index2[t]);
    }
    for (int t = common; t < n1; ++t) {
        add(sum1, x1[t], index1[t]);
    }
    for (int t = common; t < n2; ++t) {
        add(sum2, x2[t], index2[t]);
    }
    for (int v = 0; v < Count; ++v) {
        std::memcpy(dot1 + Width * v, &sum1[v], sizeof sum1[v]);
        std::memcpy(dot2 + Width * v, &sum2[v], sizeof sum2[v]);
    }
}

// The same for one vector.
template <typename Vectors>
inline void DotTwoColumns(int n1, const double* x1, const int* index1, int n2, const double* x2, const int* index2,
                          const double* y, double* dot1, double* dot2)
{
    double sum1 = 0.0, sum2 = 0.0;
    const int common = n1 < n2 ? n1 : n2;
    for (int t = 0; t < common; ++t) {
        sum1 += x1[t] * y[index1[t] - 1];
        sum2 += x2[t] * y[index2[t] - 1];
    }
    for (int t = common; t < n1; ++t) {
        sum1 += x1[t] * y[index1[t] - 1];
    }
    for (int t = common; t < n2; ++t) {
        sum2 += x2[t] * y[index2[t] - 1];
    }
    *dot1 = sum1;
    *dot2 = sum2;
}

// The body of e_ddotim2 for a family of vector types.
template <typename Vectors>
inline void DotTwoColumnsWithInterleaved(int n1, const double* x1, const int* index1, int n2, const double* x2,
                                         const int* index2, int lanes, const double* y, double* dot1, double* dot2)
{
    switch (lanes) {
    case 1: DotTwoColumns<Vectors>(n1, x1, index1, n2, x2, index2, y, dot1, dot2); return;
    case 2: DotTwoColumnsWithLanes<Vectors, 2>(n1, x1, index1, n2, x2, index2, y, dot1, dot2); return;
    case 4: DotTwoColumnsWithLanes<Vectors, 4>(n1, x1, index1, n2, x2, index2, y, dot1, dot2); return;
    case 8: DotTwoColumnsWithLanes<Vectors, 8>(n1, x1, index1, n2, x2, index2, y, dot1, dot2); return;
    default: break;
    }
    DotColumnWithInterleaved<Vectors>(n1, lanes, x1, index1, y, dot1);
    DotColumnWithInterleaved<Vectors>(n2, lanes, x2, index2, y, dot2);
}

}  // namespace sparse_blas_detail

// Two columns dotted with the same interleaved vectors (layout as e_daxpyim):
// dot1 and dot2 are what e_ddotim gives for (count1, x1, index1) and for
// (count2, x2, index2), each summed in its own position order from 0.0; the
// two sums are formed side by side.
inline void e_ddotim2(const int* count1, const double* x1, const int* index1, const int* count2, const double* x2,
                      const int* index2, const int* k, const double* y, double* dot1, double* dot2)
{
    using namespace sparse_blas_detail;
    DotTwoColumnsWithInterleaved<PortableVectors>(*count1, x1, index1, *count2, x2, index2, *k, y, dot1, dot2);
}

// Entry hook called before a factorization starts. This kernel needs no
// preparation for it, so it only reports success in status.
inline void ehaldb(int* status, int /*n*/, int /*nnz*/, int* /*colptr*/) { *status = 0; }
