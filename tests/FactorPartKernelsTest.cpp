#include "BundledMatrices.h"
#include "CholeskyKernels.h"
#include "FactorPartKernels.h"
#include "Inspector.h"
#include "InverseReference.h"
#include "KernelPipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Inspector = ZevraSparseInspector;

// A matrix factorized by the solver, with minimum degree or nested dissection.
struct Factored {
    ZevraSparse solver;
    FactorStorage factor;

    Factored(UpperMatrix a, bool nestedDissection)
    {
        std::vector<int> ordering(a.n);
        if (nestedDissection) {
            EXPECT_EQ(ZevraSparse::NestedDissection(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(),
                                                    ordering.data()),
                      0);
        }
        EXPECT_EQ(solver.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(),
                                 nestedDissection ? ordering.data() : nullptr),
                  0);
        EXPECT_EQ(solver.Refactorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data()), 0);
        factor = Inspector::Storage(solver);
    }
};

// The inverse on the structure by each kernel, off-diagonal values then the
// diagonal, in arrays of exactly the documented sizes.
std::vector<double> PlainInverse(const FactorStorage& factor)
{
    const int n = factor.order;
    std::vector<double> offDiagonal(factor.factorNonzeros + 1), diagonal(n), column(n);
    std::vector<int> head(n), next(n), entry(n);
    SelectedInversion(factor, {offDiagonal.data(), diagonal.data()}, {column.data(), head.data(), next.data(), entry.data()});
    offDiagonal.pop_back();
    offDiagonal.insert(offDiagonal.end(), diagonal.begin(), diagonal.end());
    return offDiagonal;
}

std::vector<double> PanelInverse(const FactorStorage& factor, int wideVectors = 0)
{
    const int n = factor.order;
    int longest = 0;
    for (int k = 1; k <= n; ++k) longest = std::max(longest, factor.ColumnLength(k));
    std::vector<double> offDiagonal(factor.factorNonzeros + 1), diagonal(n), column(n);
    std::vector<double> block(static_cast<std::size_t>(PanelWidth) * longest);
    std::vector<int> head(n), next(n), entry(n), panelFirst(n), rowInPanel(n);
    SelectedInversionByPanels(factor, {offDiagonal.data(), diagonal.data()},
                              {column.data(), block.data(), head.data(), next.data(), entry.data(), panelFirst.data(),
                               rowInPanel.data()},
                              wideVectors);
    offDiagonal.pop_back();
    offDiagonal.insert(offDiagonal.end(), diagonal.begin(), diagonal.end());
    return offDiagonal;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
}

// The problems of the kernel comparisons under both orderings.
std::vector<NamedMatrix> Problems()
{
    std::vector<NamedMatrix> problems = KernelComparisonMatrices();
    problems.push_back({"schedule fixture", ScheduledFixture()});
    return problems;
}

// L = [2 0; 1 2], so Z = (L L^T)^-1 = [5 -2; -2 4] / 16, every step exact:
// Z(2,2) = (1/2 - 0) / 2, Z(2,1) = -(Z(2,2) * 1 / 2), Z(1,1) = (1/2 - 1 * Z(2,1)) / 2.
TEST(SelectedInversion, WorkedExample)
{
    int columnStart[] = {1, 2, 2};
    int subscriptStart[] = {1, 1, 1};
    int subscripts[] = {2, 0};
    double factorValues[] = {1.0, 0.0};
    double diagonal[] = {2.0, 2.0};
    const FactorStorage factor{2, 1, 1, nullptr, nullptr, subscriptStart, subscripts, columnStart, factorValues, diagonal};
    const std::vector<double> expected = {-0.125, 0.3125, 0.25};
    EXPECT_EQ(PlainInverse(factor), expected);
    EXPECT_EQ(PanelInverse(factor), expected);
}

// The plain kernel against the recurrence written on dense arrays in the
// documented order: the same bits.
TEST(SelectedInversion, FollowsTheDocumentedOrderBitForBit)
{
    std::vector<NamedMatrix> problems = BundledMatrices();
    problems.push_back({"2D 9-point 30 x 25", GridLaplacian2D(30, 25, true)});
    problems.push_back({"3D 7-point 9 x 8 x 7", GridLaplacian3D(9, 8, 7)});
    problems.push_back({"random SPD 300", RandomSpd(300, 0.03, 5)});
    for (const NamedMatrix& p : problems) {
        for (const bool nestedDissection : {false, true}) {
            Factored f(p.a, nestedDissection);
            EXPECT_TRUE(SameBits(PlainInverse(f.factor), OnStructure(f.factor, RecurrenceOnDense(f.factor))))
                << p.name << (nestedDissection ? ", nd" : ", mmd");
        }
    }
}

TEST(SelectedInversion, PanelsGiveThePlainKernelsBits)
{
    for (const NamedMatrix& p : Problems()) {
        for (const bool nestedDissection : {false, true}) {
            Factored f(p.a, nestedDissection);
            const std::vector<double> plain = PlainInverse(f.factor);
            for (const int wideVectors : SolveVectorChoices()) {
                EXPECT_TRUE(SameBits(PanelInverse(f.factor, wideVectors), plain))
                    << p.name << (nestedDissection ? ", nd" : ", mmd") << ", wide vectors " << wideVectors;
            }
        }
    }
}

// Z against the dense inverse of P A P^T, entry by entry on the structure,
// on the bundled matrices small enough for a dense inverse in the suite.
TEST(SelectedInversion, MatchesTheDenseInverseOnTheStructure)
{
    for (const NamedMatrix& p : BundledMatrices()) {
        if (p.a.n > 1200) continue;
        Factored f(p.a, false);
        const DenseMatrix inverse = DenseInverse(Permuted(DenseFromUpper(p.a), std::vector<int>(f.factor.perm,
                                                                                                 f.factor.perm + p.a.n)));
        ASSERT_EQ(inverse.n, p.a.n) << p.name;
        double largest = 0.0;
        for (double v : inverse.a) largest = std::max(largest, std::fabs(v));
        const std::vector<double> ours = PanelInverse(f.factor);
        const std::vector<double> dense = OnStructure(f.factor, inverse);
        double error = 0.0;
        for (std::size_t e = 0; e < ours.size(); ++e) error = std::max(error, std::fabs(ours[e] - dense[e]));
        EXPECT_LE(error, 1e-12 * largest) << p.name;
    }
}

// The forward and backward passes one after the other give SolveFactored's
// bits; the products with L and L^T are undone by the passes.
TEST(FactorPasses, ChainedPassesGiveTheSolveAndUndoTheProducts)
{
    for (const NamedMatrix& p : Problems()) {
        Factored f(p.a, true);
        const int n = p.a.n;
        std::vector<double> b(n);
        for (int i = 0; i < n; ++i) b[i] = std::sin(1.0 + i);

        std::vector<double> chained = b;
        SubstituteForward(f.factor, chained.data());
        SubstituteBackward(f.factor, chained.data());
        std::vector<double> solved = b;
        int order = n, one = 1;
        SolveFactored(&order, &one, f.factor.columnStart, f.factor.factorValues, f.factor.subscriptStart,
                      f.factor.subscripts, f.factor.diagonal, solved.data());
        EXPECT_TRUE(SameBits(chained, solved)) << p.name;

        std::vector<double> lx = b, ltx = b;
        MultiplyByFactor(f.factor, lx.data());
        SubstituteForward(f.factor, lx.data());
        MultiplyByFactorTransposed(f.factor, ltx.data());
        SubstituteBackward(f.factor, ltx.data());
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(lx[i], b[i], 1e-9) << p.name << ", L, entry " << i;
            EXPECT_NEAR(ltx[i], b[i], 1e-9) << p.name << ", L^T, entry " << i;
        }
    }
}

// The products in their documented order, written on dense arrays: y = L x
// adds L(r,r) x(r), then the terms of columns j < r from the largest j down;
// y = L^T x adds to L(j,j) x(j) the sum from 0.0 over the rows in order.
TEST(FactorPasses, ProductsFollowTheDocumentedOrder)
{
    for (const NamedMatrix& p : BundledMatrices()) {
        Factored f(p.a, false);
        const int n = p.a.n;
        DenseMatrix l(n);
        for (int j = 1; j <= n; ++j) {
            l(j - 1, j - 1) = f.factor.diagonal[j - 1];
            for (int m = 0; m < f.factor.ColumnLength(j); ++m) l(f.factor.RowOf(j, m) - 1, j - 1) = f.factor.ValueOf(j, m);
        }
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i) x[i] = std::cos(0.5 + i);
        std::vector<double> lower(n), upper(n);
        for (int r = 0; r < n; ++r) {
            double y = l(r, r) * x[r];
            for (int j = r - 1; j >= 0; --j) {
                if (l(r, j) != 0.0) y += x[j] * l(r, j);
            }
            lower[r] = y;
            double dot = 0.0;
            for (int i = r + 1; i < n; ++i) {
                if (l(i, r) != 0.0) dot += l(i, r) * x[i];
            }
            upper[r] = l(r, r) * x[r] + dot;
        }
        std::vector<double> ours = x;
        MultiplyByFactor(f.factor, ours.data());
        EXPECT_TRUE(SameBits(ours, lower)) << p.name;
        ours = x;
        MultiplyByFactorTransposed(f.factor, ours.data());
        EXPECT_TRUE(SameBits(ours, upper)) << p.name;
    }
}

}  // namespace
