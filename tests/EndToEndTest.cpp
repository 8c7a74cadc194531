// The library's whole job on real and generated matrices: factor, solve in the
// caller's numbering, check the residual against the matrix itself.

#include "BundledMatrices.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<NamedMatrix> Problems()
{
    std::vector<NamedMatrix> problems = BundledMatrices();
    problems.push_back({"2D 5-point 30 x 30", GridLaplacian2D(30, 30)});
    problems.push_back({"2D 9-point 17 x 23", GridLaplacian2D(17, 23, true)});
    problems.push_back({"3D 7-point 9 x 8 x 7", GridLaplacian3D(9, 8, 7)});
    problems.push_back({"random SPD 150", RandomSpd(150, 0.05, 7)});
    return problems;
}

// The same seed gives the same vector again, so a failure can be reproduced.
std::vector<double> RandomVector(int n, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v) x = unit(random);
    return v;
}

TEST(EndToEnd, SolutionsHaveTinyResiduals)
{
    for (NamedMatrix& p : Problems()) {
        ZevraSparse s;
        // Kept for comparison, because Factorize receives the caller's arrays through writable
        // pointers and must hand them back with the column pointers intact.
        const std::vector<int> colptr = p.a.colptr;
        ASSERT_EQ(s.Factorize(p.a.n, p.a.Nonzeros(), p.a.colptr.data(), p.a.rowind.data(), p.a.values.data()), 0)
            << p.name;
        EXPECT_EQ(p.a.colptr, colptr) << p.name;
        // Elimination only adds entries to the pattern, so L has at least as many off-diagonal
        // nonzeros as the stored triangle. Subtracting n removes the diagonal, which the factor
        // count leaves out.
        EXPECT_GE(s.FactorNonzeros(), p.a.Nonzeros() - p.a.n) << p.name;

        const int k = 3;
        std::vector<std::vector<double>> b;
        std::vector<std::vector<double>> x;
        std::vector<char*> list;
        for (int j = 0; j < k; ++j) {
            b.push_back(Multiply(p.a, RandomVector(p.a.n, 100 + j)));
            // The solvers work in place: x starts as the right-hand side and is overwritten by the
            // solution, while b keeps the original for the residual.
            x.push_back(b.back());
        }
        for (auto& v : x) list.push_back(reinterpret_cast<char*>(v.data()));
        // MultiSolve takes its list by reference to a pointer, which needs a named variable; rhs
        // below exists for the same reason.
        char** listPointer = list.data();
        ASSERT_EQ(s.MultiSolve(p.a.n, k, listPointer), 0) << p.name;
        for (int j = 0; j < k; ++j) {
            EXPECT_LE(RelativeResidual(p.a, x[j], b[j]), 1e-12) << p.name << " right-hand side " << j;
            std::vector<double> single = b[j];
            double* rhs = single.data();
            ASSERT_EQ(s.Solve(p.a.n, rhs), 0) << p.name;
            // The vectors are compared without tolerance, so a change in the order of operations
            // in just one of the two solve paths can fail here through rounding alone.
            EXPECT_EQ(single, x[j]) << p.name << ": MultiSolve equals Solve bit for bit";
        }
    }
}

TEST(EndToEnd, MatrixThatIsNotPositiveDefiniteIsRefused)
{
    struct Case {
        const char* what;
        UpperMatrix a;
    };
    std::vector<Case> cases;
    // A Laplacian shifted by minus its smallest eigenvalue and a bit more is indefinite.
    UpperMatrix grid = GridLaplacian2D(12, 12);
    // The entry before the next column's start is the diagonal. Taking 0.6 off each one lowers
    // every eigenvalue by 0.6.
    for (int j = 0; j < grid.n; ++j) grid.values[grid.colptr[j + 1] - 1] -= 0.6;
    cases.push_back({"shifted grid", grid});
    UpperMatrix file = MatrixFromDataFile("bcsstk01.mtx");
    // Last entry of column 30, counted from 1. A positive definite matrix has only positive
    // diagonal entries, so this one change is enough.
    file.values[file.colptr[30] - 1] = -1.0;  // one negative diagonal entry
    cases.push_back({"bcsstk01 with a negative diagonal", file});
    for (Case& c : cases) {
        // A fresh solver for each case, so the check that nothing is factorized can't be affected
        // by the case before.
        ZevraSparse s;
        const std::vector<int> colptr = c.a.colptr;
        EXPECT_EQ(s.Factorize(c.a.n, c.a.Nonzeros(), c.a.colptr.data(), c.a.rowind.data(), c.a.values.data()), 1)
            << c.what;
        EXPECT_FALSE(s.IsFactorized()) << c.what;
        EXPECT_EQ(c.a.colptr, colptr) << c.what;
    }
}

}  // namespace
