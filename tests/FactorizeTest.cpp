#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Inspector = ZevraSparseInspector;

// Takes the matrix by non-const reference because Factorize gets writable pointers into its
// vectors; several tests compare colptr afterwards to see that it came back as passed.
int Factor(ZevraSparse& s, UpperMatrix& a)
{
    return s.Factorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
}

// Solves A x = b through the object and returns x.
std::vector<double> SolveWith(ZevraSparse& s, std::vector<double> b)
{
    double* rhs = b.data();
    // The solution overwrites the right-hand side, so b, a copy of the caller's vector, becomes x.
    // A gtest ASSERT would not compile here, since the function returns a value.
    EXPECT_EQ(s.Solve(static_cast<int>(b.size()), rhs), 0);
    return b;
}

// The matrix of the worked 3 x 3 example: diagonal (4, 5, 6), A(1,2) = A(1,3) = 2, A(2,3) = 3.
UpperMatrix Full3()
{
    return UpperMatrix{3, {0, 1, 3, 6}, {1, 1, 2, 1, 2, 3}, {4, 2, 5, 2, 3, 6}};
}

TEST(Factorize, SmallCasesGiveTheirFactor)
{
    struct Case {
        const char* what;
        UpperMatrix a;
        int result;
        std::vector<double> diagonal;  // of L, in the new numbering
    };
    const Case cases[] = {
        {"n = 1", {1, {0, 1}, {1}, {4.0}}, 0, {2.0}},
        {"n = 1, negative", {1, {0, 1}, {1}, {-4.0}}, 1, {}},
        {"n = 1, zero pivot", {1, {0, 1}, {1}, {0.0}}, 1, {}},
        {"n = 1, NaN pivot", {1, {0, 1}, {1}, {std::nan("")}}, 1, {}},
        {"diagonal of order 3", {3, {0, 1, 2, 3}, {1, 2, 3}, {4.0, 9.0, 16.0}}, 0, {}},
    };
    for (const Case& c : cases) {
        UpperMatrix a = c.a;
        const std::vector<int> colptr = a.colptr;
        ZevraSparse s;
        EXPECT_EQ(Factor(s, a), c.result) << c.what;
        EXPECT_EQ(a.colptr, colptr) << c.what << ": colptr restored";
        EXPECT_EQ(s.IsFactorized(), c.result == 0) << c.what;
        EXPECT_EQ(s.Order(), a.n) << c.what;
        if (c.result != 0) continue;
        const FactorStorage f = Inspector::Storage(s);
        EXPECT_EQ(f.factorNonzeros, 0) << c.what;
        for (int k = 1; k <= a.n; ++k) {
            // perm gives the original 1-based number of pivot k. In a diagonal matrix no update
            // reaches a pivot, so the bare square root must match exactly: 4, 9, 16 give 2, 3, 4
            // in whatever order the permutation puts them.
            EXPECT_EQ(f.diagonal[k - 1], std::sqrt(a.values[f.perm[k - 1] - 1])) << c.what << " k=" << k;
        }
        if (!c.diagonal.empty()) {
            EXPECT_EQ(f.diagonal[0], c.diagonal[0]) << c.what;
        }
    }
}

// The permutation, the structure and the factor stay; so does the update
// schedule, which a factor with fewer than 2^16 off-diagonal entries or
// with short columns (the 2D grid) does without, and the order of the
// solves' backward pass, which a small factor of short columns does without.
TEST(Factorize, SuccessLeavesOnlyThePermutationTheFactorItsScheduleAndBackwardOrderInTheManager)
{
    struct Case {
        const char* what;
        UpperMatrix a;
        int groups;
    };
    const Case cases[] = {{"small factor, no schedule, no backward order", GridLaplacian2D(7, 5), 3},
                          {"large factor of short columns, its backward order", GridLaplacian2D(80, 80), 4},
                          {"large factor with its schedule and backward order", ScheduledFixture(), 5}};
    for (const Case& c : cases) {
        UpperMatrix a = c.a;
        ZevraSparse s;
        ASSERT_EQ(Factor(s, a), 0) << c.what;
        EXPECT_EQ(Inspector::Manager(s)->GroupCount(), c.groups) << c.what;
        const FactorStorage f = Inspector::Storage(s);
        for (int k = 1; k <= a.n; ++k) {
            EXPECT_EQ(f.invPerm[f.perm[k - 1] - 1], k) << c.what;
        }
        EXPECT_EQ(f.columnStart[a.n], f.factorNonzeros + 1) << c.what;
        EXPECT_LE(f.subscriptCount, f.factorNonzeros) << c.what;
    }
}

// Input that would make the factorization read outside the caller's arrays,
// or silently solve another matrix, is refused with 3 and changes nothing.
TEST(Factorize, RefusedArgumentsChangeNothing)
{
    struct Case {
        const char* what;
        // Works on copies of the arguments. The flags make the loop pass nullptr in place of a
        // vector's data, which the vectors themselves cannot express.
        std::function<void(int& n, int& nnz, std::vector<int>& colptr, std::vector<int>& rowind, bool& nullColptr,
                           bool& nullRowind, bool& nullValues)>
            spoil;
    };
    using V = std::vector<int>;
    // Positions refer to Full3: ri[3] = 4 puts row 4 into the first entry of column 3, and ri[5] =
    // 1 overwrites that column's diagonal. For nnz < n, colptr becomes 0, 1, 3, 6, 6, 6, 6, 6,
    // which still ends at nnz = 6 although order 7 needs seven diagonals.
    const Case cases[] = {
        {"n = 0", [](int& n, int&, V&, V&, bool&, bool&, bool&) { n = 0; }},
        {"nnz = 0", [](int&, int& nnz, V&, V&, bool&, bool&, bool&) { nnz = 0; }},
        {"null colptr", [](int&, int&, V&, V&, bool& c, bool&, bool&) { c = true; }},
        {"null rowind", [](int&, int&, V&, V&, bool&, bool& r, bool&) { r = true; }},
        {"null values", [](int&, int&, V&, V&, bool&, bool&, bool& v) { v = true; }},
        {"colptr[0] != 0", [](int&, int&, V& cp, V&, bool&, bool&, bool&) { cp[0] = 1; }},
        {"decreasing colptr", [](int&, int&, V& cp, V&, bool&, bool&, bool&) { cp[2] = 0; }},
        {"colptr past the end", [](int&, int&, V& cp, V&, bool&, bool&, bool&) { cp[1] = 1000; }},
        {"colptr[n] != nnz", [](int&, int& nnz, V&, V&, bool&, bool&, bool&) { nnz -= 1; }},
        {"column without entries", [](int&, int&, V& cp, V&, bool&, bool&, bool&) { cp[1] = cp[0]; }},
        {"nnz < n", [](int& n, int&, V& cp, V&, bool&, bool&, bool&) { n = 7; cp.resize(8, 6); }},
        {"row 0", [](int&, int&, V&, V& ri, bool&, bool&, bool&) { ri[1] = 0; }},
        {"row n + 1", [](int&, int&, V&, V& ri, bool&, bool&, bool&) { ri[3] = 4; }},
        {"diagonal missing (last entry off the diagonal)", [](int&, int&, V&, V& ri, bool&, bool&, bool&) { ri[5] = 1; }},
    };
    UpperMatrix good = Full3();
    ZevraSparse s;
    ASSERT_EQ(Factor(s, good), 0);
    const std::vector<double> b = {1.0, 2.0, 3.0};
    // A valid factor comes first so that a refusal has something to lose; its solution and manager
    // are the baseline for each refused call.
    const std::vector<double> expected = SolveWith(s, b);
    ZevraMemoryManager* manager = Inspector::Manager(s);

    for (const Case& c : cases) {
        UpperMatrix a = Full3();
        int n = a.n;
        int nnz = a.Nonzeros();
        bool nullColptr = false, nullRowind = false, nullValues = false;
        c.spoil(n, nnz, a.colptr, a.rowind, nullColptr, nullRowind, nullValues);
        // Taken after spoiling, so the checks below compare with what the call received, not with
        // Full3.
        const UpperMatrix passed = a;
        const int result = s.Factorize(n, nnz, nullColptr ? nullptr : a.colptr.data(),
                                       nullRowind ? nullptr : a.rowind.data(),
                                       nullValues ? nullptr : a.values.data());
        EXPECT_EQ(result, 3) << c.what;
        EXPECT_EQ(a.colptr, passed.colptr) << c.what;
        EXPECT_EQ(a.rowind, passed.rowind) << c.what;
        EXPECT_TRUE(s.IsFactorized()) << c.what;
        EXPECT_EQ(s.Order(), 3) << c.what;
        EXPECT_EQ(Inspector::Manager(s), manager) << c.what;
        EXPECT_EQ(SolveWith(s, b), expected) << c.what;
    }
}

// nnz = 2^31 - 1 cannot be shifted to 1-based positions: Factorize and
// Refactorize refuse it with 2 before reading or changing anything.
TEST(Factorize, LargestNnzIsRefusedWithTwo)
{
    UpperMatrix good = Full3();
    ZevraSparse s;
    ASSERT_EQ(Factor(s, good), 0);
    // The arrays hold a single entry while nnz claims 2^31 - 1, so a walk over the claimed length
    // would leave them, and adding 1 to colptr[1] would overflow int.
    int colptr[] = {0, INT_MAX};
    int rowind[] = {1};
    double values[] = {4.0};
    EXPECT_EQ(s.Factorize(1, INT_MAX, colptr, rowind, values), 2);
    EXPECT_EQ(s.Refactorize(1, INT_MAX, colptr, rowind, values), 2);
    EXPECT_EQ(colptr[1], INT_MAX);
    EXPECT_TRUE(s.IsFactorized());
    EXPECT_EQ(s.Order(), 3);
}

// Input that can be read safely but breaks the format otherwise keeps its
// documented meaning.
TEST(Factorize, ReadableFormatBreaksKeepTheirMeaning)
{
    const std::vector<double> b = {1.0, -2.0, 0.5};
    UpperMatrix reference = Full3();
    ZevraSparse r;
    ASSERT_EQ(Factor(r, reference), 0);
    const std::vector<double> x = SolveWith(r, b);

    struct Case {
        const char* what;
        UpperMatrix a;
        int result;
    };
    const Case cases[] = {
        // Column 2 stores A(1,2) twice: the later value wins.
        {"pair stored twice", {3, {0, 1, 4, 7}, {1, 1, 1, 2, 1, 2, 3}, {4, 9, 2, 5, 2, 3, 6}}, 0},
        // Column 2 stores A(2,3) as a lower-triangle entry instead of column 3 storing it.
        {"lower-triangle entry", {3, {0, 1, 4, 6}, {1, 1, 3, 2, 1, 3}, {4, 2, 3, 5, 2, 6}}, 0},
        // Column 3 stores its diagonal early as well: refused, as it has no slot in L.
        {"diagonal also stored early", {3, {0, 1, 3, 7}, {1, 1, 2, 3, 1, 2, 3}, {4, 2, 5, 6, 2, 3, 6}}, 3},
    };
    for (const Case& c : cases) {
        UpperMatrix a = c.a;
        const std::vector<int> colptr = a.colptr;
        ZevraSparse s;
        EXPECT_EQ(Factor(s, a), c.result) << c.what;
        EXPECT_EQ(a.colptr, colptr) << c.what;
        if (c.result == 0) {
            const std::vector<double> y = SolveWith(s, b);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(y[i], x[i], 1e-14) << c.what;
        } else {
            EXPECT_FALSE(s.IsFactorized()) << c.what;
        }
    }
}

// Every allocation group and every release of the factorization can fail;
// each failure gives its code, restores colptr and leaves the object not
// factorized, and the next call starts from a fresh manager.
TEST(Factorize, ManagerFaultsGiveTheirCodes)
{
    struct Case {
        const char* what;
        int refuseAllocation;
        int failRelease;
        int result;
    };
    const Case cases[] = {
        {"permutation group refused", 1, 0, 2},
        {"graph group refused", 2, 0, 2},
        {"ordering work group refused", 3, 0, 2},
        {"graph copy group refused", 4, 0, 2},
        {"symbolic storage group refused", 5, 0, 2},
        {"symbolic work group refused", 6, 0, 2},
        {"schedule work group refused", 7, 0, 2},
        {"schedule group refused", 8, 0, 2},
        {"backward order group refused", 9, 0, 2},
        {"backward order work group refused", 10, 0, 2},
        {"numeric storage group refused", 11, 0, 2},
        {"numeric work group refused", 12, 0, 2},
        {"ordering work release fails", 0, 1, 2},
        {"graph release fails", 0, 2, -1},
        {"symbolic work release fails", 0, 3, -1},
        {"schedule work release fails", 0, 4, -1},
        {"backward order work release fails", 0, 5, -1},
        {"numeric work release fails", 0, 6, -1},
    };
    for (const Case& c : cases) {
        // With an update schedule, whose two groups come after the symbolic
        // ones, and a backward order, whose two come after those.
        UpperMatrix a = ScheduledFixture();
        const std::vector<int> colptr = a.colptr;
        ZevraSparse s;
        ZevraMemoryManager* fresh = Inspector::Manager(s);
        fresh->RefuseAllocation(c.refuseAllocation);
        fresh->FailRelease(c.failRelease);
        EXPECT_EQ(Factor(s, a), c.result) << c.what;
        EXPECT_EQ(a.colptr, colptr) << c.what;
        EXPECT_FALSE(s.IsFactorized()) << c.what;
        EXPECT_EQ(Inspector::Manager(s), fresh) << c.what << ": an unused manager is kept";
        double* dummy = a.values.data();
        EXPECT_EQ(s.Solve(a.n, dummy), 3) << c.what;

        // The groups left behind go with the manager at the next call.
        EXPECT_EQ(Factor(s, a), 0) << c.what;
        EXPECT_EQ(Inspector::Manager(s)->GroupCount(), 5) << c.what;
    }
}

TEST(Factorize, RefactorizationReplacesTheFactor)
{
    UpperMatrix first = Full3();
    // With equal orders a stale factor would still accept b, so only the residual against the
    // second matrix tells the two factors apart.
    UpperMatrix second = GridLaplacian2D(3, 1);  // also of order 3
    const std::vector<double> b = {1.0, 2.0, 3.0};
    ZevraSparse s;
    ASSERT_EQ(Factor(s, first), 0);
    ASSERT_EQ(Factor(s, second), 0);
    EXPECT_EQ(Inspector::Manager(s)->GroupCount(), 3);
    const std::vector<double> x = SolveWith(s, b);
    EXPECT_LT(RelativeResidual(second, x, b), 1e-14);

    // A failing re-factorization leaves the object not factorized.
    UpperMatrix indefinite = Full3();
    // values[5] is A(3,3). A negative diagonal entry rules out positive definiteness under any
    // pivot order, hence result 1.
    indefinite.values[5] = -6.0;
    EXPECT_EQ(Factor(s, indefinite), 1);
    EXPECT_FALSE(s.IsFactorized());
    std::vector<double> y = b;
    double* rhs = y.data();
    EXPECT_EQ(s.Solve(3, rhs), 3);
    EXPECT_EQ(y, b);
}

TEST(Factorize, CopiesKeepTheirFactorWhenTheOtherSideMovesOn)
{
    UpperMatrix a = GridLaplacian2D(6, 6);
    // Order 3 * 3 * 4 = 36, the same as 6 * 6, so b fits both matrices and a mixed-up factor would
    // show in the solution, not as a size error.
    UpperMatrix other = GridLaplacian3D(3, 3, 4);
    std::vector<double> b(a.n);
    for (int i = 0; i < a.n; ++i) b[i] = 1.0 + i % 5;

    // Runs both ways, because storage shared by the two objects could be overwritten from either
    // side.
    for (const bool refactorSource : {true, false}) {
        ZevraSparse source;
        ASSERT_EQ(Factor(source, a), 0);
        ZevraSparse target;
        target = source;
        const std::vector<double> expected = SolveWith(source, b);
        EXPECT_EQ(SolveWith(target, b), expected);

        ZevraSparse& moving = refactorSource ? source : target;
        ZevraSparse& staying = refactorSource ? target : source;
        ASSERT_EQ(Factor(moving, other), 0);
        EXPECT_EQ(SolveWith(staying, b), expected) << "refactorSource=" << refactorSource;
    }
    {
        // Lives on the heap so that it can be destroyed while target goes on; a target that only
        // borrowed its storage would then solve from freed memory.
        auto* source = new ZevraSparse;
        ASSERT_EQ(Factor(*source, a), 0);
        ZevraSparse target;
        target = *source;
        const std::vector<double> expected = SolveWith(*source, b);
        delete source;
        EXPECT_EQ(SolveWith(target, b), expected);
    }
}

}  // namespace
