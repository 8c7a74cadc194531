// The public methods on the parts of the factorization: solves with L, L^T,
// D and P one at a time, the products with L, the exported factor, and the
// entries of A^-1 on the diagonal and on a pattern.

#include "BundledMatrices.h"
#include "Inspector.h"
#include "InverseReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Inspector = ZevraSparseInspector;

// Orders, analyses and factorizes in one call. The matrix is not const because Factorize takes
// plain pointers to its arrays.
int Factor(ZevraSparse& s, UpperMatrix& a)
{
    return s.Factorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
}

// Replaces only the numbers, so the solver must already hold an analysis of the same pattern, from
// Analyze or from the object it was copied from.
int Refactor(ZevraSparse& s, UpperMatrix& a)
{
    return s.Refactorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
}

// Each seed gives a different vector, so vectors mixed up in a solve with several right-hand sides
// are noticed. For seed 2, entry 0 is sin(2) + 0.5, about 1.409.
std::vector<double> RightHandSide(int n, int seed)
{
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i) b[i] = std::sin(0.7 * i + seed) + 0.25 * seed;
    return b;
}

// The pointers refer to the vectors' own storage: a solve through the list overwrites the vectors,
// which must not be resized or destroyed while the list is in use.
std::vector<char*> ListOf(std::vector<std::vector<double>>& vectors)
{
    std::vector<char*> list;
    for (auto& v : vectors) list.push_back(reinterpret_cast<char*>(v.data()));
    return list;
}

// Stricter than ==, since 0.0 and -0.0 count as different here, while two NaNs with the same bits
// count as equal. The sizes are compared first so that memcmp stays within both arrays.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
}

// One system on a copy of b through SolveSystem; empty when it fails.
std::vector<double> Solved(ZevraSparse& s, int system, std::vector<double> b)
{
    // The parameter b is already a copy, so the solve in place leaves the caller's vector alone.
    // The method takes a reference to a pointer, hence the named variable.
    double* rhs = b.data();
    return s.SolveSystem(system, static_cast<int>(b.size()), rhs) == 0 ? b : std::vector<double>();
}

// The counterpart of Solved for products: it works on its own copy of x and gives an empty vector
// on failure.
std::vector<double> Multiplied(ZevraSparse& s, int system, std::vector<double> x)
{
    double* vector = x.data();
    return s.MultiplyFactor(system, static_cast<int>(x.size()), vector) == 0 ? x : std::vector<double>();
}

// L as GetFactor exports it, checked for its layout, and dense.
struct ExportedFactor {
    // colptr holds positions from 0, rowind holds rows from 1. Each column starts with its
    // diagonal, whereas the input matrices in these tests end each column with it.
    std::vector<int> colptr, rowind;
    std::vector<double> values;
    DenseMatrix dense;
};

// Reads the factor through the public interface and checks its layout on the way, so the tests
// that use the dense L need not do so again.
ExportedFactor Exported(const ZevraSparse& s)
{
    const int n = s.Order();
    ExportedFactor f;
    f.colptr.assign(n + 1, -1);
    // FactorNonzeros leaves out the diagonal, which GetFactor writes as well, so n more places are
    // needed. The fill of -1 makes a place that was not written fail the row checks below.
    f.rowind.assign(s.FactorNonzeros() + static_cast<std::size_t>(n), -1);
    f.values.assign(f.rowind.size(), 0.0);
    EXPECT_EQ(s.GetFactor(f.colptr.data(), f.rowind.data(), f.values.data()), 0);
    f.dense = DenseMatrix(n);
    EXPECT_EQ(f.colptr[0], 0);
    EXPECT_EQ(f.colptr[n], static_cast<int>(f.rowind.size()));
    for (int j = 0; j < n; ++j) {
        EXPECT_EQ(f.rowind[f.colptr[j]], j + 1) << "the diagonal first in column " << j;
        // The Cholesky factor of a positive definite matrix has a positive diagonal, and a value
        // left at 0.0 fails here too.
        EXPECT_GT(f.values[f.colptr[j]], 0.0);
        for (int p = f.colptr[j]; p < f.colptr[j + 1]; ++p) {
            // The first entry is the diagonal and has no predecessor in its column. Strict
            // increase also rules out a row given twice.
            if (p > f.colptr[j]) {
                EXPECT_GT(f.rowind[p], f.rowind[p - 1]) << "rows increase in column " << j;
            }
            f.dense(f.rowind[p] - 1, j) = f.values[p];
        }
    }
    return f;
}

std::vector<int> IdentityOrder(int n)
{
    std::vector<int> identity(n);
    for (int i = 0; i < n; ++i) identity[i] = i + 1;
    return identity;
}

// perm[i] is the row of A, counted from 1, that stands at position i of the permuted matrix.
std::vector<int> Ordering(const ZevraSparse& s)
{
    std::vector<int> perm(s.Order());
    EXPECT_EQ(s.GetOrdering(s.Order(), perm.data()), 0);
    return perm;
}

// Multiplies by the full square, zeros included, and takes the transpose by swapping the indices,
// so the one stored L serves for both L x and L^T x.
std::vector<double> DenseProduct(const DenseMatrix& m, const std::vector<double>& x, bool transposed)
{
    std::vector<double> y(m.n, 0.0);
    for (int i = 0; i < m.n; ++i) {
        for (int k = 0; k < m.n; ++k) y[i] += (transposed ? m(k, i) : m(i, k)) * x[k];
    }
    return y;
}

// Runs over the length of a, so b must be at least that long.
double LargestDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(a[i] - b[i]));
    return largest;
}

// Used to scale tolerances to the size of the matrix being compared.
double LargestMagnitude(const DenseMatrix& m)
{
    double largest = 0.0;
    for (double v : m.a) largest = std::max(largest, std::fabs(v));
    return largest;
}

// Matrices where Solve takes each of its paths: short columns (the column
// kernel), long ones (an ordered backward pass), a recorded schedule.
std::vector<NamedMatrix> SolvePathMatrices()
{
    return {{"2D 9-point 9 x 7", GridLaplacian2D(9, 7, true)},
            {"2D 5-point 80 x 80", GridLaplacian2D(80, 80)},
            {"random, scheduled", ScheduledFixture()},
            {"bcsstk13", MatrixFromDataFile("bcsstk13.mtx")}};
}

// With P A P^T = L L^T, the solution of A x = b is P^T L^-T L^-1 P b. The parts applied in that
// order must therefore reproduce Solve, and here to the last bit, not just within a tolerance.
TEST(FactorParts, ChainOfThePartsGivesSolveBitForBit)
{
    for (NamedMatrix& p : SolvePathMatrices()) {
        ZevraSparse s;
        ASSERT_EQ(Factor(s, p.a), 0) << p.name;
        const int n = p.a.n;
        // One vector goes through Solve, three and nine through MultiSolve, so the parts are
        // compared with single and grouped solves.
        for (const int rhsCount : {1, 3, 9}) {
            std::vector<std::vector<double>> solved, chained, chainedWithD;
            for (int r = 0; r < rhsCount; ++r) solved.push_back(RightHandSide(n, r));
            // Both copies have to be taken before the reference solve, which overwrites the
            // right-hand sides in solved.
            chained = solved;
            chainedWithD = solved;
            std::vector<char*> list = ListOf(solved);
            char** listPointer = list.data();
            double* single = solved[0].data();
            ASSERT_EQ(rhsCount == 1 ? s.Solve(n, single) : s.MultiSolve(n, rhsCount, listPointer), 0);
            // The order is that of the formula: permute, forward, backward, permute back. The
            // whole group of vectors goes through each step together.
            for (const int system : {ZevraSparse::SystemP, ZevraSparse::SystemL, ZevraSparse::SystemLt, ZevraSparse::SystemPt}) {
                std::vector<char*> parts = ListOf(chained);
                char** partsPointer = parts.data();
                ASSERT_EQ(s.MultiSolveSystem(system, n, rhsCount, partsPointer), 0) << p.name << ", system " << system;
            }
            // D is the identity for this factorization, so putting it between the two triangular
            // solves may not change a bit. These vectors go one at a time, which also shows that
            // grouping has no effect on the result.
            for (const int system : {ZevraSparse::SystemP, ZevraSparse::SystemLD, ZevraSparse::SystemD,
                                     ZevraSparse::SystemDLt, ZevraSparse::SystemPt}) {
                for (auto& v : chainedWithD) {
                    double* rhs = v.data();
                    ASSERT_EQ(s.SolveSystem(system, n, rhs), 0) << p.name << ", system " << system;
                }
            }
            for (int r = 0; r < rhsCount; ++r) {
                EXPECT_TRUE(SameBits(chained[r], solved[r])) << p.name << ", " << rhsCount << " vectors, vector " << r;
                EXPECT_TRUE(SameBits(chainedWithD[r], solved[r])) << p.name << ", with D, vector " << r;
            }
        }
        // SystemA is Solve.
        std::vector<double> b = RightHandSide(n, 5);
        // Solve overwrites x, while b stays intact for the SystemA solve it is compared with.
        std::vector<double> x = b;
        double* rhs = x.data();
        ASSERT_EQ(s.Solve(n, rhs), 0);
        EXPECT_TRUE(SameBits(Solved(s, ZevraSparse::SystemA, b), x)) << p.name;
    }
}

// Each system against the exported L and the ordering: P A P^T = L L^T,
// (P b)(i) = b(perm(i)), and the solves and products of L and L^T.
TEST(FactorParts, SystemsMeanWhatTheConventionSays)
{
    std::vector<NamedMatrix> problems = BundledMatrices();
    problems.push_back({"random SPD 120", RandomSpd(120, 0.05, 3)});
    for (NamedMatrix& p : problems) {
        if (p.a.n > 1200) continue;  // the dense products take long
        ZevraSparse s;
        ASSERT_EQ(Factor(s, p.a), 0) << p.name;
        const int n = p.a.n;
        const ExportedFactor l = Exported(s);
        const std::vector<int> perm = Ordering(s);
        const DenseMatrix permuted = Permuted(DenseFromUpper(p.a), perm);
        double largestA = LargestMagnitude(permuted), productError = 0.0;
        for (int i = 0; i < n; ++i) {
            // Both sides are symmetric, so the lower triangle is enough. The sum can stop at k = j
            // because L(j,k) is zero for k > j.
            for (int j = 0; j <= i; ++j) {
                double sum = 0.0;
                for (int k = 0; k <= j; ++k) sum += l.dense(i, k) * l.dense(j, k);
                productError = std::max(productError, std::fabs(sum - permuted(i, j)));
            }
        }
        EXPECT_LE(productError, 1e-13 * largestA) << p.name << ": P A P^T = L L^T";

        const std::vector<double> b = RightHandSide(n, 2);
        std::vector<double> moved(n), back(n);
        // With perm = {3, 1, 2} and b = {10, 20, 30}, moved is {30, 10, 20}; SystemPt has to put
        // the entries back in their old places.
        for (int i = 0; i < n; ++i) moved[i] = b[perm[i] - 1];
        // Exact equality is right for both permutations, since they move values and do no
        // arithmetic.
        EXPECT_EQ(Solved(s, ZevraSparse::SystemP, b), moved) << p.name;
        EXPECT_EQ(Solved(s, ZevraSparse::SystemPt, moved), b) << p.name;
        // D is the identity, so solving with it returns b, and LD and DLt have to behave as L and
        // L^T alone.
        EXPECT_TRUE(SameBits(Solved(s, ZevraSparse::SystemD, b), b)) << p.name;
        EXPECT_TRUE(SameBits(Solved(s, ZevraSparse::SystemLD, b), Solved(s, ZevraSparse::SystemL, b))) << p.name;
        EXPECT_TRUE(SameBits(Solved(s, ZevraSparse::SystemDLt, b), Solved(s, ZevraSparse::SystemLt, b))) << p.name;

        // The tolerance grows with the largest entry of L. The residuals below are allowed ten
        // times as much as the direct products.
        const double scale = 1e-12 * (1.0 + LargestMagnitude(l.dense));
        const std::vector<double> y = Solved(s, ZevraSparse::SystemL, b);
        const std::vector<double> yt = Solved(s, ZevraSparse::SystemLt, b);
        // The solutions are checked by multiplying them back with the exported L and comparing
        // with b, which needs no second triangular solver.
        EXPECT_LE(LargestDifference(DenseProduct(l.dense, y, false), b), scale * 10) << p.name << ": L y = b";
        EXPECT_LE(LargestDifference(DenseProduct(l.dense, yt, true), b), scale * 10) << p.name << ": L^T y = b";
        // Compared within a tolerance, because the dense product may add its terms in a different
        // order and round differently.
        EXPECT_LE(LargestDifference(Multiplied(s, ZevraSparse::SystemL, b), DenseProduct(l.dense, b, false)), scale)
            << p.name << ": L x";
        EXPECT_LE(LargestDifference(Multiplied(s, ZevraSparse::SystemLt, b), DenseProduct(l.dense, b, true)), scale)
            << p.name << ": L^T x";
    }
}

// diag(A^-1) and A^-1 on patterns: A's own (the analysed one, whose slots
// are kept, and the same through Factorize, which keeps none), the diagonal
// alone, the lower triangle given instead, entries given twice.
TEST(FactorParts, InverseOnPatternsMatchesTheDenseInverse)
{
    for (NamedMatrix& p : BundledMatrices()) {
        if (p.a.n > 1200) continue;
        const int n = p.a.n;
        // This is the inverse of A in its original order, not of the permuted matrix, so the
        // comparisons also check that results are carried back through the ordering.
        const DenseMatrix inverse = DenseInverse(DenseFromUpper(p.a));
        ASSERT_EQ(inverse.n, n) << p.name;
        const double tolerance = 1e-12 * LargestMagnitude(inverse);

        ZevraSparse analysed, factored;
        ASSERT_EQ(analysed.Analyze(n, p.a.Nonzeros(), p.a.colptr.data(), p.a.rowind.data(), nullptr), 0);
        ASSERT_EQ(Refactor(analysed, p.a), 0);
        ASSERT_EQ(Factor(factored, p.a), 0);
        // Makes sure the two solvers really differ in this respect; otherwise the comparison of
        // kept and located slots at the end would show nothing.
        ASSERT_TRUE(Inspector::KeepsEntrySlots(analysed)) << p.name;

        // The inverse of a positive definite matrix has a positive diagonal, so an entry still at
        // -1.0 is one that was not written.
        std::vector<double> diagonal(n, -1.0);
        ASSERT_EQ(analysed.InverseDiagonal(n, diagonal.data()), 0);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(diagonal[i], inverse(i, i), tolerance) << p.name << ", " << i;

        // Patterns, each with the entries (row, column) of A^-1 it names.
        UpperMatrix diagonalOnly;
        diagonalOnly.n = n;
        for (int j = 0; j <= n; ++j) diagonalOnly.colptr.push_back(j);
        for (int j = 1; j <= n; ++j) diagonalOnly.rowind.push_back(j);
        UpperMatrix lower;  // column j: the rows below j, then the diagonal
        lower.n = n;
        lower.colptr.push_back(0);
        for (int j = 1; j <= n; ++j) {
            // Transposes the pattern: an entry in row j of A's column i becomes row i of column j.
            // For instance (1,3), stored in column 3, puts row 3 into column 1. The end of the q
            // loop leaves out each column's diagonal.
            for (int i = 1; i <= n; ++i) {
                for (int q = p.a.colptr[i - 1]; q < p.a.colptr[i] - 1; ++q) {
                    if (p.a.rowind[q] == j) lower.rowind.push_back(i);
                }
            }
            // The diagonal goes in last, as SelectedInverse requires; a pattern with it elsewhere
            // is refused, as RefusalsWriteNothing checks.
            lower.rowind.push_back(j);
            lower.colptr.push_back(static_cast<int>(lower.rowind.size()));
        }
        // Every column's first off-diagonal entry given once more, at its
        // start (a repeated diagonal is refused everywhere).
        UpperMatrix twice = p.a;
        twice.rowind.clear();
        twice.colptr = {0};
        for (int j = 1; j <= n; ++j) {
            // A column with rows 2, 5, 7, where 7 is the diagonal, becomes 2, 2, 5, 7. A column
            // holding only its diagonal has nothing to repeat and is copied as it is.
            if (p.a.colptr[j] - p.a.colptr[j - 1] > 1) {
                twice.rowind.push_back(p.a.rowind[p.a.colptr[j - 1]]);
            }
            twice.rowind.insert(twice.rowind.end(), p.a.rowind.begin() + p.a.colptr[j - 1], p.a.rowind.begin() + p.a.colptr[j]);
            twice.colptr.push_back(static_cast<int>(twice.rowind.size()));
        }
        struct Case {
            const char* what;
            const ZevraSparse* solver;
            const UpperMatrix* pattern;
        };
        const Case cases[] = {{"A's pattern, analysed", &analysed, &p.a},
                              {"A's pattern, factorized", &factored, &p.a},
                              {"the diagonal", &analysed, &diagonalOnly},
                              {"the lower triangle", &analysed, &lower},
                              {"entries given twice", &factored, &twice}};
        std::vector<double> ofA;
        for (const Case& c : cases) {
            const UpperMatrix& pattern = *c.pattern;
            std::vector<double> values(pattern.Nonzeros(), -1.0);
            ASSERT_EQ(c.solver->SelectedInverse(n, pattern.Nonzeros(), pattern.colptr.data(), pattern.rowind.data(),
                                                values.data()),
                      0)
                << p.name << ", " << c.what;
            for (int j = 1; j <= n; ++j) {
                for (int q = pattern.colptr[j - 1]; q < pattern.colptr[j]; ++q) {
                    // Each value belongs at the position of its pattern entry, so both copies of a
                    // repeated entry must receive the same element of the inverse.
                    EXPECT_NEAR(values[q], inverse(pattern.rowind[q] - 1, j - 1), tolerance)
                        << p.name << ", " << c.what << ", row " << pattern.rowind[q] << ", column " << j;
                }
            }
            if (c.pattern == &p.a) {
                // The first case with A's pattern supplies the reference and the second, from the
                // other solver, is compared with it. Moving the cases around keeps this valid as
                // long as both stay in the list.
                if (ofA.empty()) ofA = values;
                EXPECT_TRUE(SameBits(values, ofA)) << p.name << ": kept slots and located ones agree";
            }
        }
    }
}

// Calls that cannot be carried out return 3 and leave every output as it was.
TEST(FactorParts, RefusalsWriteNothing)
{
    UpperMatrix a = GridLaplacian2D(6, 5);
    const int n = a.n;
    ZevraSparse fresh, analysed, failed, s;
    ASSERT_EQ(analysed.Analyze(n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nullptr), 0);
    UpperMatrix indefinite = a;
    // The last entry of the third column is its diagonal. A negative diagonal entry rules out
    // positive definiteness, so the refactorization below returns 1.
    indefinite.values[indefinite.colptr[3] - 1] = -4.0;
    ASSERT_EQ(failed.Analyze(n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nullptr), 0);
    // This object first gets a good factor and then loses it in the failed call, so the cases
    // below show that the old factor is not used after a failure.
    ASSERT_EQ(Refactor(failed, a), 0);
    ASSERT_EQ(Refactor(failed, indefinite), 1);
    ASSERT_EQ(Factor(s, a), 0);

    UpperMatrix outside = a;  // (1, n): no entry of L joins the grid's corners
    // Row 1 is put at the start of the last column. No column follows it, so only the end pointer
    // has to move.
    outside.rowind.insert(outside.rowind.begin() + outside.colptr[n - 1], 1);
    outside.colptr[n] += 1;
    UpperMatrix diagonalNotLast = a;
    // Exchanges the first and last entries of column 2, which takes the diagonal away from the
    // end.
    std::swap(diagonalNotLast.rowind[diagonalNotLast.colptr[1]], diagonalNotLast.rowind[diagonalNotLast.colptr[2] - 1]);
    UpperMatrix rowPastN = a;
    // Column 1 of an upper triangle holds only its diagonal, so this turns row 1 into row n + 1
    // while the number of entries stays the same.
    rowPastN.rowind[0] = n + 1;

    enum Call { Single, Several, Multiply, Diagonal, Selected, Export };
    // The defaults describe an acceptable call on A, so each case spells out only what should make
    // it fail. The fields are filled by position: a new one belongs at the end, or every longer
    // initializer shifts.
    struct Case {
        std::string what;
        ZevraSparse* solver;
        Call call;
        int system = ZevraSparse::SystemL;
        int length = 0;  // 0: n
        int rhsCount = 2;
        bool nullOutput = false;
        const UpperMatrix* pattern = nullptr;  // null: A
        int patternOrder = 0;                  // 0: n
    };
    std::vector<Case> cases;
    // Three states without a usable factor: nothing done, analysed only, and a numeric
    // factorization that failed. Every call has to refuse in each of them.
    for (ZevraSparse* unfactored : {&fresh, &analysed, &failed}) {
        const std::string who = unfactored == &fresh      ? "new object"
                                : unfactored == &analysed ? "analysed only"
                                                          : "failed refactorize";
        for (const Call call : {Single, Several, Multiply, Diagonal, Selected, Export}) {
            cases.push_back({who + ", call " + std::to_string(call), unfactored, call});
        }
    }
    // Numbers that name no system, tried through the single and the several-vector solve.
    for (const int system : {-1, 8, 100}) {
        cases.push_back({"system " + std::to_string(system), &s, Single, system});
        cases.push_back({"system " + std::to_string(system) + ", several", &s, Several, system});
    }
    // These numbers are accepted by SolveSystem, but MultiplyFactor offers only products with the
    // triangular factors.
    for (const int system : {ZevraSparse::SystemA, ZevraSparse::SystemP, ZevraSparse::SystemD, ZevraSparse::SystemLD}) {
        cases.push_back({"MultiplyFactor, system " + std::to_string(system), &s, Multiply, system});
    }
    for (const Call call : {Single, Several, Multiply, Diagonal}) {
        cases.push_back({"length one short, call " + std::to_string(call), &s, call, ZevraSparse::SystemL, n - 1});
        cases.push_back({"null output, call " + std::to_string(call), &s, call, ZevraSparse::SystemL, 0, 2, true});
    }
    cases.push_back({"no vectors", &s, Several, ZevraSparse::SystemL, 0, 0});
    // The system given as 0 here and in the cases below is a placeholder for the positional
    // initializer; GetFactor and SelectedInverse take no system.
    cases.push_back({"GetFactor, null", &s, Export, 0, 0, 2, true});
    cases.push_back({"SelectedInverse, null values", &s, Selected, 0, 0, 2, true});
    cases.push_back({"SelectedInverse, another order", &s, Selected, 0, 0, 2, false, &a, n - 1});
    cases.push_back({"SelectedInverse, entry outside L", &s, Selected, 0, 0, 2, false, &outside});
    cases.push_back({"SelectedInverse, diagonal not last", &s, Selected, 0, 0, 2, false, &diagonalNotLast});
    cases.push_back({"SelectedInverse, row past n", &s, Selected, 0, 0, 2, false, &rowPastN});

    const std::vector<double> b = RightHandSide(n + 1, 1);  // long enough for either pattern's values
    for (const Case& c : cases) {
        std::vector<std::vector<double>> vectors = {b, b};
        std::vector<char*> list = ListOf(vectors);
        char** listPointer = c.nullOutput ? nullptr : list.data();
        double* vector = c.nullOutput ? nullptr : vectors[0].data();
        const int length = c.length != 0 ? c.length : n;
        const UpperMatrix& pattern = c.pattern != nullptr ? *c.pattern : a;
        // Filled with 7 so that any write shows. The sizes come from s, because several of the
        // objects under test have no factor to ask.
        std::vector<int> colptr(n + 1, 7), rowind(s.FactorNonzeros() + n, 7);
        int result = 0;
        switch (c.call) {
        case Single: result = c.solver->SolveSystem(c.system, length, vector); break;
        case Several: result = c.solver->MultiSolveSystem(c.system, length, c.rhsCount, listPointer); break;
        case Multiply: result = c.solver->MultiplyFactor(c.system, length, vector); break;
        case Diagonal: result = c.solver->InverseDiagonal(length, vector); break;
        case Selected:
            result = c.solver->SelectedInverse(c.patternOrder != 0 ? c.patternOrder : n, pattern.Nonzeros(),
                                               pattern.colptr.data(), pattern.rowind.data(), vector);
            break;
        case Export: result = c.solver->GetFactor(c.nullOutput ? nullptr : colptr.data(), rowind.data(), vectors[0].data()); break;
        }
        EXPECT_EQ(result, 3) << c.what;
        // The inputs of the solves are also their outputs, so equality with b shows that no work
        // was started before the refusal.
        EXPECT_EQ(vectors[0], b) << c.what;
        EXPECT_EQ(vectors[1], b) << c.what;
        EXPECT_EQ(colptr, std::vector<int>(n + 1, 7)) << c.what;
        EXPECT_EQ(rowind, std::vector<int>(s.FactorNonzeros() + n, 7)) << c.what;
    }
    std::vector<std::vector<double>> vectors = {b, b};
    std::vector<char*> withNull = ListOf(vectors);
    // Only the second pointer is null: the first vector must still be untouched afterwards, so the
    // whole list has to be checked before any vector is solved.
    withNull[1] = nullptr;
    char** withNullPointer = withNull.data();
    EXPECT_EQ(s.MultiSolveSystem(ZevraSparse::SystemL, n, 2, withNullPointer), 3);
    EXPECT_EQ(vectors[0], b);
}

// After a Refactorize the parts are those of the new matrix; a copy that
// refactorizes leaves the object it came from as it was.
TEST(FactorParts, FollowRefactorizeAndStayApartOnCopies)
{
    UpperMatrix a = MatrixFromDataFile("494_bus.mtx");
    const int n = a.n;
    ZevraSparse s;
    ASSERT_EQ(s.Analyze(n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nullptr), 0);
    ASSERT_EQ(Refactor(s, a), 0);
    std::vector<double> before(n), after(n), copied(n);
    ASSERT_EQ(s.InverseDiagonal(n, before.data()), 0);

    UpperMatrix shifted = a;  // A + I
    // Adding 1 to each diagonal entry, the last of its column, keeps the matrix positive definite
    // and the pattern the same, so the existing analysis still fits.
    for (int j = 1; j <= n; ++j) shifted.values[shifted.colptr[j] - 1] += 1.0;
    // The copy is refactorized without an Analyze of its own, so it has to carry the analysis over
    // from s.
    ZevraSparse copy(s);
    ASSERT_EQ(Refactor(copy, shifted), 0);
    ASSERT_EQ(copy.InverseDiagonal(n, after.data()), 0);
    // Asked of s after the copy has changed its numbers. If the two shared factor storage, this
    // would give the diagonal for A + I.
    ASSERT_EQ(s.InverseDiagonal(n, copied.data()), 0);
    EXPECT_TRUE(SameBits(copied, before)) << "the source keeps its factor";

    const DenseMatrix inverse = DenseInverse(DenseFromUpper(shifted));
    for (int i = 0; i < n; ++i) EXPECT_NEAR(after[i], inverse(i, i), 1e-12 * LargestMagnitude(inverse)) << i;
    const std::vector<double> b = RightHandSide(n, 3);
    std::vector<double> x = b;
    double* rhs = x.data();
    ASSERT_EQ(copy.Solve(n, rhs), 0);
    std::vector<double> chained = b;
    for (const int system : {ZevraSparse::SystemP, ZevraSparse::SystemL, ZevraSparse::SystemLt, ZevraSparse::SystemPt}) {
        // Each result is the next right-hand side, which gives the same chain as for Solve, now on
        // the copy's new factor.
        chained = Solved(copy, system, chained);
    }
    EXPECT_TRUE(SameBits(chained, x));
}

// Scratch that cannot be had gives 2 with nothing written; a release that
// fails gives -1 (the results are written by then).
TEST(FactorParts, ScratchFaultsGiveTheirCodes)
{
    UpperMatrix a = GridLaplacian2D(12, 10);
    const int n = a.n;
    ZevraSparse s;
    ASSERT_EQ(Factor(s, a), 0);
    const std::vector<double> b = RightHandSide(n, 6);
    struct Case {
        const char* what;
        int call;  // 0 SolveSystem(P), 1 MultiSolveSystem(L), 2 InverseDiagonal, 3 SelectedInverse
        // Counted within the call under test, from 1. SelectedInverse has three cases, one for
        // each of its allocations, so that a refusal at a later stage also has to release what the
        // earlier ones obtained.
        int refuse;  // the allocation refused, 0 for none
        int failRelease;
        int result;
    };
    const Case cases[] = {
        {"SolveSystem", 0, 1, 0, 2},       {"MultiSolveSystem", 1, 1, 0, 2},
        {"InverseDiagonal", 2, 1, 0, 2},   {"SelectedInverse, the slots", 3, 1, 0, 2},
        {"SelectedInverse, their work", 3, 2, 0, 2}, {"SelectedInverse, the inverse", 3, 3, 0, 2},
        {"SolveSystem, release", 0, 0, 1, -1}, {"InverseDiagonal, release", 2, 0, 1, -1},
    };
    for (const Case& c : cases) {
        // The faults are set only after s has been factorized, so they hit the scratch of the
        // tested call and not the factorization.
        ZevraMemoryManager* manager = Inspector::Manager(s);
        const int groups = manager->GroupCount();
        if (c.refuse != 0) manager->RefuseAllocation(c.refuse);
        if (c.failRelease != 0) manager->FailRelease(c.failRelease);
        std::vector<std::vector<double>> vectors = {b};
        std::vector<char*> list = ListOf(vectors);
        char** listPointer = list.data();
        double* vector = vectors[0].data();
        int result = 0;
        switch (c.call) {
        case 0: result = s.SolveSystem(ZevraSparse::SystemP, n, vector); break;
        case 1: result = s.MultiSolveSystem(ZevraSparse::SystemL, n, 1, listPointer); break;
        case 2: result = s.InverseDiagonal(n, vector); break;
        default:
            // The output here has one value per entry of A instead of n. The assignment may move
            // the storage, so the call fetches data() again instead of using the pointer taken
            // above.
            vectors[0].assign(a.Nonzeros(), 0.5);
            result = s.SelectedInverse(n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), vectors[0].data());
            break;
        }
        // The same solver serves the next case, so both faults are switched off before anything
        // else is done with it.
        manager->RefuseAllocation(0);
        manager->FailRelease(0);
        EXPECT_EQ(result, c.result) << c.what;
        // Checked only for refused allocations: when the release fails, the results have already
        // been written and the vector is expected to differ.
        if (c.refuse != 0) {
            EXPECT_EQ(vectors[0], c.call == 3 ? std::vector<double>(a.Nonzeros(), 0.5) : b) << c.what;
            EXPECT_EQ(manager->GroupCount(), groups) << c.what << ": every group of the call released";
        }
    }
}

// x = P^T L^-T z for normal z has covariance A^-1 (the sampling formula):
// the sample covariance of many draws, with a fixed generator, against the
// dense inverse, within 5 standard errors of each entry. The same draws put
// through a wrong transpose (P^T L^-1 z) or no permutation (L^-T z) miss by
// more than 50.
TEST(FactorParts, SamplesHaveCovarianceAInverse)
{
    // Strongly coupled, still diagonally dominant: the diagonal loses 0.9 of
    // the 1 + u(0, 1) by which RandomSpd makes it dominate.
    UpperMatrix a = RandomSpd(10, 0.5, 9);
    const int n = a.n;
    for (int j = 1; j <= n; ++j) a.values[a.colptr[j] - 1] -= 0.9;
    ZevraSparse s;
    ASSERT_EQ(Factor(s, a), 0);
    const std::vector<int> perm = Ordering(s);
    // With the identity, leaving out P^T would change nothing and the third estimate could not be
    // told from the right one.
    ASSERT_NE(perm, IdentityOrder(n)) << "the test needs a permutation";
    const DenseMatrix inverse = DenseInverse(DenseFromUpper(a));
    ASSERT_EQ(inverse.n, n);
    std::uint64_t state = 20240611;
    auto uniform = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the upper 53 bits, as many as a double holds, and divides by 2^53. The added 0.5
        // keeps the result above 0, so the logarithm taken of it below is finite.
        return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    };
    const int draws = 100000;
    std::vector<DenseMatrix> covariances(3, DenseMatrix(n));  // right, transposed, not permuted
    std::vector<double> z(n);
    for (int d = 0; d < draws; ++d) {
        // The Box-Muller formula: two uniform numbers give one standard normal value, and the
        // matching sine value is not used.
        for (int i = 0; i < n; ++i) z[i] = std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
        // L^-T z has covariance L^-T L^-1, the inverse of P A P^T. Applying P^T afterwards turns
        // that into the inverse of A itself.
        const std::vector<double> unpermuted = Solved(s, ZevraSparse::SystemLt, z);
        const std::vector<double> samples[3] = {Solved(s, ZevraSparse::SystemPt, unpermuted),
                                                Solved(s, ZevraSparse::SystemPt, Solved(s, ZevraSparse::SystemL, z)),
                                                unpermuted};
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < n; ++i) {
                // The draws have mean zero by construction, so the average of the products
                // estimates the covariance without subtracting a sample mean.
                for (int j = 0; j < n; ++j) covariances[c](i, j) += samples[c][i] * samples[c][j] / draws;
            }
        }
    }
    double deviation[3] = {0.0, 0.0, 0.0};  // the largest, in standard errors
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                // Of a covariance estimate from zero-mean normals: sqrt((S_ii S_jj + S_ij^2) / draws).
                const double error = std::sqrt((inverse(i, i) * inverse(j, j) + inverse(i, j) * inverse(i, j)) / draws);
                // Keeps the worst entry of each estimate, measured in its own standard error, so
                // large and small entries of the inverse count alike.
                deviation[c] = std::max(deviation[c], std::fabs(covariances[c](i, j) - inverse(i, j)) / error);
            }
        }
    }
    EXPECT_LT(deviation[0], 5.0);
    // The two wrong formulas have to miss clearly. This shows that the limit of 5 above can tell a
    // correct sampler from a faulty one with this matrix and this number of draws.
    EXPECT_GT(deviation[1], 50.0) << "a wrong transpose";
    EXPECT_GT(deviation[2], 50.0) << "no permutation";
}

}  // namespace
