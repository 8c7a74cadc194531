/*
 * Works out, without calling the solver, what a case's arguments mean, and measures how well a
 * given x solves the resulting system. Interpret applies the refusal checks first and fills the
 * dense symmetric matrix only when they pass; the value checks and RelativeResidual then read that
 * matrix. A refused view keeps n = 0 and an empty matrix, for which both value checks return true,
 * so the verdict has to be read first.
 */
#include "FuzzOracle.h"

#include <algorithm>
#include <cmath>

namespace fuzzcase {

namespace {

// The checks Factorize makes before it changes anything: the arguments
// themselves, then one pass over the column pointers and the rows (with
// diagonalOnce, a diagonal listed before its last entry is refused too).
bool Refused(const Arguments& a, bool diagonalOnce)
{
    if (a.n < 1 || a.nnz < 1 || a.nullColptr || a.nullRowind || a.nullValues) {
        return true;
    }
    const int n = a.n;
    if (a.colptr[0] != 0 || a.colptr[n] != a.nnz || a.nnz < n) {
        return true;
    }
    // Strictly increasing pointers between the two ends checked above stay within 0..nnz, so the
    // row pass below can index rowind without a bound check. That is why this loop finishes before
    // the next one starts.
    for (int j = 0; j < n; ++j) {
        if (a.colptr[j + 1] <= a.colptr[j]) {
            return true;  // decreasing, or a column without entries
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int p = a.colptr[j]; p < a.colptr[j + 1]; ++p) {
            if (a.rowind[p] < 1 || a.rowind[p] > n) {
                return true;
            }
            if (diagonalOnce && a.rowind[p] == j + 1 && p != a.colptr[j + 1] - 1) {
                return true;  // the diagonal listed before its place as well
            }
        }
        if (a.rowind[a.colptr[j + 1] - 1] != j + 1) {
            return true;  // the last entry is not the diagonal
        }
    }
    return false;
}

}  // namespace

double Interpretation::OffDiagonalAbsSum(int row) const
{
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
        if (j != row) sum += std::fabs(At(row, j));
    }
    return sum;
}

bool Interpretation::ModerateValues() const
{
    const double low = std::ldexp(1.0, -100);
    const double high = std::ldexp(1.0, 100);
    return std::all_of(dense.begin(), dense.end(), [&](double v) {
        const double magnitude = std::fabs(v);
        // A NaN fails both comparisons and an infinity exceeds high, so either makes the result
        // false.
        return v == 0.0 || (magnitude >= low && magnitude <= high);
    });
}

bool Interpretation::SafelyDominant() const
{
    for (int i = 0; i < n; ++i) {
        const double diagonal = At(i, i);
        // The negated test also turns away a NaN diagonal. With diagonal 8 and off-diagonal sum 4
        // the gap of 4 is far above 8 / 2^20, so the row passes.
        if (!(diagonal > 0.0) || diagonal - OffDiagonalAbsSum(i) < std::ldexp(diagonal, -20)) {
            return false;
        }
    }
    return true;
}

Interpretation Interpret(const Arguments& a)
{
    Interpretation view;
    if (Refused(a, true)) {
        // The second pass drops only the repeated-diagonal rule, so passing it means that this
        // rule alone caused the refusal.
        view.onlyRepeatedDiagonal = !Refused(a, false);
        return view;
    }
    const int n = a.n;
    view.n = n;
    view.verdict = Verdict::Accepted;
    view.dense.assign(static_cast<std::size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j) {
        const int last = a.colptr[j + 1] - 1;
        for (int p = a.colptr[j]; p <= last; ++p) {
            const int i = a.rowind[p] - 1;
            view.dense[static_cast<std::size_t>(i) * n + j] = a.values[p];
            // Both cells are written each time: with row 3 in column 1 and row 1 in column 3, the
            // value from column 3 ends up in both.
            view.dense[static_cast<std::size_t>(j) * n + i] = a.values[p];
        }
    }
    return view;
}

double RelativeResidual(const Interpretation& view, const double* x, const double* b)
{
    const int n = view.n;
    double normA = 0.0, normX = 0.0, normB = 0.0, normR = 0.0;
    for (int i = 0; i < n; ++i) {
        double ax = 0.0, rowSum = 0.0;
        for (int j = 0; j < n; ++j) {
            ax += view.At(i, j) * x[j];
            rowSum += std::fabs(view.At(i, j));
        }
        normA = std::max(normA, rowSum);
        normX = std::max(normX, std::fabs(x[i]));
        normB = std::max(normB, std::fabs(b[i]));
        normR = std::max(normR, std::fabs(ax - b[i]));
    }
    const double scale = normA * normX + normB;
    // The scale is 0 when b is zero and A or x is too; returning normR then avoids 0 / 0.
    return scale > 0.0 ? normR / scale : normR;
}

}  // namespace fuzzcase
