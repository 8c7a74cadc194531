#include "CholeskyKernels.h"

#include "OneBased.h"
#include "SparseBlas.h"

#include <cstddef>

namespace {

// How far ahead of the backward walk the values of L are requested from
// memory, in doubles. The walk visits the columns from last to first, an
// order the hardware's stream prefetchers do not follow.
constexpr int PrefetchDistance = 512;
constexpr int DoublesPerCacheLine = 8;

// Asks for the cache lines of the 1-based positions first .. first + length - 1
// of values, moved PrefetchDistance towards position 1 and clipped there.
// Only a hint: nothing is read or written.
inline void PrefetchBelow(OneBased<const double> values, int first, int length)
{
    const long lowest = static_cast<long>(first) - PrefetchDistance;
    for (long position = lowest + length; position >= lowest && position >= 1; position -= DoublesPerCacheLine) {
        __builtin_prefetch(values.At(position));
    }
}

}  // namespace

// Solves L L^T x = b in place for rhsCount right-hand sides held one after
// another in rhsBlock: forward substitution by column updates (e_daxpyi), then
// backward substitution by column dot products (e_ddoti). The column loop is
// outside, so each column is located once per pass for all right-hand sides.
// Assumes a completed factorization in the storage of a SymbolicFactorize.
void SolveFactored(const int* n, const int* rhsCount, const int* columnStart, const double* factorValues,
                   const int* subscriptStart, const int* subscripts, const double* diagonal, double* rhsBlock)
{
    const int order = *n;
    const int count = *rhsCount;
    if (order < 1 || count < 1) {
        return;
    }
    const std::ptrdiff_t blockEnd = static_cast<std::ptrdiff_t>(order) * count;

    // 1-based views: position p of a column's values is factor[p], its rows sub[...].
    const OneBased<const int> colStart(columnStart);
    const OneBased<const double> factor(factorValues);
    const OneBased<const int> subStart(subscriptStart);
    const OneBased<const int> sub(subscripts);
    const OneBased<const double> diag(diagonal);

    // Forward: y(j) = b(j) / L(j,j), then rows below j lose y(j) * L(:,j).
    for (int j = 1; j <= order; ++j) {
        const int first = colStart[j];
        const int length = colStart[j + 1] - first;
        const double pivot = diag[j];
        const int entry = j - 1;  // element of entry j in each right-hand side
        for (std::ptrdiff_t offset = 0; offset < blockEnd; offset += order) {
            double* const rhs = rhsBlock + offset;
            const double y = rhs[entry] / pivot;
            rhs[entry] = y;
            if (length >= 1) {
                const double minusY = -y;
                e_daxpyi(&length, &minusY, factor.At(first), sub.At(subStart[j]), rhs);
            }
        }
    }

    // Backward: x(j) = (y(j) - L(:,j) . x) / L(j,j), columns from last to first.
    for (int j = order; j >= 1; --j) {
        const int first = colStart[j];
        const int length = colStart[j + 1] - first;
        PrefetchBelow(factor, first, length);
        const double pivot = diag[j];
        const int entry = j - 1;
        for (std::ptrdiff_t offset = 0; offset < blockEnd; offset += order) {
            double* const rhs = rhsBlock + offset;
            double s = rhs[entry];
            if (length >= 1) {
                s -= e_ddoti(&length, factor.At(first), sub.At(subStart[j]), rhs);
            }
            rhs[entry] = s / pivot;
        }
    }
}
