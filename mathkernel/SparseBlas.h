#pragma once

// Vector primitives of the math kernel, Sparse BLAS level 1 style: every
// argument by pointer, index lists 1-based (index value i addresses y[i - 1]).
// They are defined inline because the factorization and the solves call them
// once per column update; a call then costs what the loop itself costs.

#include <cstring>

// Zeroes count elements of x, stride apart.
inline void e_izero(int* count, int* x, int* stride)
{
    const int n = *count;
    const int step = *stride;
    for (int k = 0; k < n; ++k) {
        x[k * step] = 0;
    }
}

inline void e_dzero(int* count, double* x, int* stride)
{
    const int n = *count;
    const int step = *stride;
    for (int k = 0; k < n; ++k) {
        x[k * step] = 0.0;
    }
}

// y(index(k)) += a * x(k) for k = 1 .. count.
inline void e_daxpyi(int* count, double* a, double* x, int* index, double* y)
{
    const int n = *count;
    const double alpha = *a;
    for (int k = 0; k < n; ++k) {
        y[index[k] - 1] += alpha * x[k];
    }
}

// The sum of x(k) * y(index(k)) for k = 1 .. count, added in increasing k.
inline double e_ddoti(int* count, double* x, int* index, double* y)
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
inline void e_dmaxpyi(int* count, int* columnCount, double* a, int* offset, double* x, int* index, double* y)
{
    using namespace sparse_blas_detail;
    AddColumnsInRowBlocks<PortableVectors>(*count, *columnCount, a, offset, x, index, y);
}

// e_dmaxpyi with its row blocks worked on vectors of 4 doubles (AVX2 on
// x86-64), the same operations lane by lane, so the same bits. Only where
// e_widevectors() is 1; elsewhere it is e_dmaxpyi.
void e_dmaxpyiw(int* count, int* columnCount, double* a, int* offset, double* x, int* index, double* y);

// 1 when this build and processor can run e_dmaxpyiw on wide vectors, else 0.
int e_widevectors();

namespace sparse_blas_detail {

// e_daxpyim and e_ddotim for an even number of vectors known when
// compiling, two vectors to a Pair; the multipliers and the sums stay in
// registers.
template <int Lanes>
inline void AddColumnToLanes(int n, const double* a, const double* x, const int* index, double* y)
{
    constexpr int Pairs = Lanes / 2;
    Pair multiplier[Pairs];
    for (int v = 0; v < Pairs; ++v) {
        multiplier[v] = Pair{a[2 * v], a[2 * v + 1]};
    }
    for (int t = 0; t < n; ++t) {
        double* const target = y + static_cast<long>(index[t] - 1) * Lanes;
        const double value = x[t];
        for (int v = 0; v < Pairs; ++v) {
            Pair entry;
            std::memcpy(&entry, target + 2 * v, sizeof entry);
            entry += multiplier[v] * value;
            std::memcpy(target + 2 * v, &entry, sizeof entry);
        }
    }
}

template <int Lanes>
inline void DotColumnWithLanes(int n, const double* x, const int* index, const double* y, double* dot)
{
    constexpr int Pairs = Lanes / 2;
    Pair sum[Pairs];
    for (int v = 0; v < Pairs; ++v) {
        sum[v] = Pair{0.0, 0.0};
    }
    for (int t = 0; t < n; ++t) {
        const double* const source = y + static_cast<long>(index[t] - 1) * Lanes;
        const double value = x[t];
        for (int v = 0; v < Pairs; ++v) {
            Pair entry;
            std::memcpy(&entry, source + 2 * v, sizeof entry);
            sum[v] += value * entry;
        }
    }
    for (int v = 0; v < Pairs; ++v) {
        dot[2 * v] = sum[v][0];
        dot[2 * v + 1] = sum[v][1];
    }
}

}  // namespace sparse_blas_detail

// One column into several vectors stored interleaved (entry i of vector r in
// element (i - 1) * k + r - 1): y((index(t) - 1) * k + r) += a(r) * x(t) for
// t = 1 .. count and r = 1 .. k, as k e_daxpyi calls, one per vector.
inline void e_daxpyim(int* count, int* k, double* a, double* x, int* index, double* y)
{
    using namespace sparse_blas_detail;
    switch (*k) {
    case 1: e_daxpyi(count, a, x, index, y); return;
    case 2: AddColumnToLanes<2>(*count, a, x, index, y); return;
    case 4: AddColumnToLanes<4>(*count, a, x, index, y); return;
    case 8: AddColumnToLanes<8>(*count, a, x, index, y); return;
    default: break;
    }
    const int n = *count;
    const int lanes = *k;
    for (int t = 0; t < n; ++t) {
        double* const target = y + static_cast<long>(index[t] - 1) * lanes;
        for (int r = 0; r < lanes; ++r) {
            target[r] += a[r] * x[t];
        }
    }
}

namespace sparse_blas_detail {

// e_dmaxpyim on Rows rows from row t on (t counted from 0) for a number of
// vectors known when compiling: the rows' entries stay in registers while
// the columns are applied one after another, and each column's multipliers
// are loaded once for all the rows.
template <int Lanes, int Rows>
inline void AddColumnsToLaneRows(int t, int columns, const double* a, const int* offset, const double* x,
                                 const int* index, double* y)
{
    constexpr int Pairs = Lanes / 2;
    double* target[Rows];
    Pair sum[Rows][Pairs];
    for (int row = 0; row < Rows; ++row) {
        target[row] = y + static_cast<long>(index[t + row] - 1) * Lanes;
        for (int v = 0; v < Pairs; ++v) {
            std::memcpy(&sum[row][v], target[row] + 2 * v, sizeof sum[row][v]);
        }
    }
    for (int c = 0; c < columns; ++c) {
        const double* const column = x + offset[c] - 1 + t;
        Pair multiplier[Pairs];
        std::memcpy(multiplier, a + c * Lanes, sizeof multiplier);
        for (int row = 0; row < Rows; ++row) {
            const double value = column[row];
            for (int v = 0; v < Pairs; ++v) {
                sum[row][v] += multiplier[v] * value;
            }
        }
    }
    for (int row = 0; row < Rows; ++row) {
        for (int v = 0; v < Pairs; ++v) {
            std::memcpy(target[row] + 2 * v, &sum[row][v], sizeof sum[row][v]);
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

template <int Lanes, int Rows>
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
        AddColumnsToLaneRows<Lanes, Rows>(t, columns, a, offset, x, index, y);
    }
    for (; t < n; ++t) {
        AddColumnsToLaneRows<Lanes, 1>(t, columns, a, offset, x, index, y);
    }
}

}  // namespace sparse_blas_detail

// Several columns into several interleaved vectors (layout as e_daxpyim):
// y((index(t) - 1) * k + r) += a((c - 1) * k + r) * x(offset(c) + t - 1) for
// c = 1 .. columnCount in turn, for t = 1 .. count and r = 1 .. k; every
// entry gets the columns' terms in column order, as columnCount e_daxpyim
// calls in that order would give it. The indices must be distinct.
inline void e_dmaxpyim(int* count, int* columnCount, int* k, double* a, int* offset, double* x, int* index,
                       double* y)
{
    using namespace sparse_blas_detail;
    const int n = *count;
    const int columns = *columnCount;
    if (n < TiledRowsFrom) {
        for (int c = 0; c < columns; ++c) {
            e_daxpyim(count, k, a + c * *k, x + offset[c] - 1, index, y);
        }
        return;
    }
    switch (*k) {
    case 2: AddColumnsToLanes<2, 4>(n, columns, a, offset, x, index, y); return;
    case 4: AddColumnsToLanes<4, 2>(n, columns, a, offset, x, index, y); return;
    case 8: AddColumnsToLanes<8, 2>(n, columns, a, offset, x, index, y); return;
    default: break;
    }
    const int lanes = *k;
    for (int c = 0; c < columns; ++c) {
        e_daxpyim(count, k, a + c * lanes, x + offset[c] - 1, index, y);
    }
}

// One column dotted with several interleaved vectors (layout as e_daxpyim):
// dot(r) = the sum of x(t) * y((index(t) - 1) * k + r) for t = 1 .. count,
// added in increasing t from 0.0, for r = 1 .. k, as k e_ddoti calls.
inline void e_ddotim(int* count, int* k, double* x, int* index, double* y, double* dot)
{
    using namespace sparse_blas_detail;
    switch (*k) {
    case 1: *dot = e_ddoti(count, x, index, y); return;
    case 2: DotColumnWithLanes<2>(*count, x, index, y, dot); return;
    case 4: DotColumnWithLanes<4>(*count, x, index, y, dot); return;
    case 8: DotColumnWithLanes<8>(*count, x, index, y, dot); return;
    default: break;
    }
    const int n = *count;
    const int lanes = *k;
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

namespace sparse_blas_detail {

// Both dot products of e_ddotim2 for a number of vectors known when
// compiling: the shorter column's terms alternate with the longer one's, so
// two chains of additions are in flight, each in its own position order.
template <int Lanes>
inline void DotTwoColumnsWithLanes(int n1, const double* x1, const int* index1, int n2, const double* x2,
                                   const int* index2, const double* y, double* dot1, double* dot2)
{
    constexpr int Pairs = Lanes / 2;
    Pair sum1[Pairs], sum2[Pairs];
    for (int v = 0; v < Pairs; ++v) {
        sum1[v] = Pair{0.0, 0.0};
        sum2[v] = Pair{0.0, 0.0};
    }
    auto add = [y](Pair* sum, double value, int row) {
        const double* const source = y + static_cast<long>(row - 1) * Lanes;
        for (int v = 0; v < Pairs; ++v) {
            Pair entry;
            std::memcpy(&entry, source + 2 * v, sizeof entry);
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
    for (int v = 0; v < Pairs; ++v) {
        dot1[2 * v] = sum1[v][0];
        dot1[2 * v + 1] = sum1[v][1];
        dot2[2 * v] = sum2[v][0];
        dot2[2 * v + 1] = sum2[v][1];
    }
}

// The same for one vector.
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

}  // namespace sparse_blas_detail

// Two columns dotted with the same interleaved vectors (layout as e_daxpyim):
// dot1 and dot2 are what e_ddotim gives for (count1, x1, index1) and for
// (count2, x2, index2), each summed in its own position order from 0.0; the
// two sums are formed side by side.
inline void e_ddotim2(int* count1, double* x1, int* index1, int* count2, double* x2, int* index2, int* k, double* y,
                      double* dot1, double* dot2)
{
    using namespace sparse_blas_detail;
    switch (*k) {
    case 1: DotTwoColumns(*count1, x1, index1, *count2, x2, index2, y, dot1, dot2); return;
    case 2: DotTwoColumnsWithLanes<2>(*count1, x1, index1, *count2, x2, index2, y, dot1, dot2); return;
    case 4: DotTwoColumnsWithLanes<4>(*count1, x1, index1, *count2, x2, index2, y, dot1, dot2); return;
    case 8: DotTwoColumnsWithLanes<8>(*count1, x1, index1, *count2, x2, index2, y, dot1, dot2); return;
    default: break;
    }
    e_ddotim(count1, k, x1, index1, y, dot1);
    e_ddotim(count2, k, x2, index2, y, dot2);
}

// Entry hook called before a factorization starts. This kernel needs no
// preparation for it, so it only reports success in status.
inline void ehaldb(int* status, int /*n*/, int /*nnz*/, int* /*colptr*/) { *status = 0; }
