#include "CholeskyKernels.h"
#include "EliminationReference.h"
#include "KernelPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One random sparse symmetric matrix in the input format, with the traits the
// kernels must cope with: entries shuffled within their columns, some pairs
// stored in the lower triangle, some stored twice (the value visited later is
// the one that counts), and an ordering that is random, reversed or the identity.
struct RandomCase {
    std::uint32_t seed;
    std::string description;
    UpperMatrix a;
    DenseMatrix dense;  // the matrix the stored entries define
    std::vector<int> perm;
};

RandomCase MakeCase(std::uint32_t seed)
{
    std::mt19937 random(seed);
    auto below = [&random](int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); };
    std::uniform_real_distribution<double> unit(-1.0, 1.0);

    RandomCase c;
    c.seed = seed;
    const int sizeClass = seed % 5;
    const int n = sizeClass < 2 ? 1 + below(8) : sizeClass < 4 ? 9 + below(52) : 61 + below(240);
    const bool banded = below(3) == 0;
    const int bandwidth = 1 + below(std::max(1, n / 6 + 1));
    const double density = std::min(1.0, (0.5 + 4.0 * unit(random) * unit(random) + 2.0) / n);

    // Off-diagonal entries, each listed in the column that stores it.
    std::vector<std::vector<std::pair<int, double>>> columns(n + 1);
    int stored = 0;
    for (int j = 2; j <= n; ++j) {
        for (int i = 1; i < j; ++i) {
            const bool present = banded ? (j - i <= bandwidth && below(10) < 8) : unit(random) < 2.0 * density - 1.0;
            if (!present) {
                continue;
            }
            const int copies = below(10) == 0 ? 2 : 1;
            for (int copy = 0; copy < copies; ++copy) {
                const bool lower = below(8) == 0;
                columns[lower ? i : j].push_back({lower ? j : i, unit(random)});
                ++stored;
            }
        }
    }
    for (auto& column : columns) {
        std::shuffle(column.begin(), column.end(), random);
    }

    // The dense matrix, in the order the entries are visited; a diagonal above
    // each row's sum of magnitudes keeps it well conditioned.
    c.dense = DenseMatrix(n);
    for (int j = 1; j <= n; ++j) {
        for (const auto& [row, value] : columns[j]) {
            c.dense(row - 1, j - 1) = value;
            c.dense(j - 1, row - 1) = value;
        }
    }
    for (int i = 0; i < n; ++i) {
        double rowSum = 0.0;
        for (int j = 0; j < n; ++j) {
            rowSum += i == j ? 0.0 : std::fabs(c.dense(i, j));
        }
        c.dense(i, i) = rowSum + 1.5 + 0.5 * unit(random);
    }
    c.a.n = n;
    c.a.colptr.push_back(0);
    for (int j = 1; j <= n; ++j) {
        for (const auto& [row, value] : columns[j]) {
            c.a.rowind.push_back(row);
            c.a.values.push_back(value);
        }
        c.a.rowind.push_back(j);
        c.a.values.push_back(c.dense(j - 1, j - 1));
        c.a.colptr.push_back(c.a.Nonzeros());
    }

    c.perm = IdentityPermutation(n);
    const int ordering = below(10);
    if (ordering == 0) {
        std::reverse(c.perm.begin(), c.perm.end());
    } else if (ordering > 3) {
        std::shuffle(c.perm.begin(), c.perm.end(), random);
    }

    std::ostringstream text;
    text << "seed " << seed << ": n " << n << (banded ? ", banded width " : ", random density ")
         << (banded ? bandwidth : density) << ", " << stored << " stored off-diagonal entries, ordering "
         << (ordering == 0 ? "reversed" : ordering <= 3 ? "identity" : "random");
    c.description = text.str();
    return c;
}

// The adjacency lists as the entries define them, in the order they are met.
std::vector<std::vector<int>> ExpectedNeighbours(const UpperMatrix& a)
{
    std::vector<std::vector<int>> lists(a.n + 1);
    for (int j = 1; j <= a.n; ++j) {
        for (int p = a.colptr[j - 1]; p < a.colptr[j] - 1; ++p) {
            lists[j].push_back(a.rowind[p]);
            lists[a.rowind[p]].push_back(j);
        }
    }
    return lists;
}

// Panels for every nested target, and for none.
constexpr int PanelChoices[] = {0, INT_MAX};

double MaxNorm(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v) {
        m = std::max(m, std::fabs(x));
    }
    return m;
}

void CheckCase(const RandomCase& c)
{
    SCOPED_TRACE(c.description);
    const int n = c.a.n;

    // Adjacency: every stored off-diagonal entry in both lists, in the order met.
    const Adjacency adjacency = AdjacencyOf(c.a);
    const std::vector<std::vector<int>> neighbours = ExpectedNeighbours(c.a);
    ASSERT_EQ(adjacency.start.front(), 1);
    ASSERT_EQ(adjacency.count, adjacency.start.back() - 1);
    for (int v = 1; v <= n; ++v) {
        ASSERT_EQ(std::vector<int>(adjacency.list.begin() + adjacency.start[v - 1] - 1,
                                   adjacency.list.begin() + adjacency.start[v] - 1),
                  neighbours[v])
            << "node " << v;
    }

    // Symbolic: the rows of plain elimination, with shared runs inside the capacity.
    const std::vector<std::vector<int>> rows = EliminationStructure(n, OffDiagonalPairs(c.a), c.perm);
    int offDiagonal = 0;
    for (const auto& column : rows) {
        offDiagonal += static_cast<int>(column.size());
    }
    KernelFactor f = SymbolicOf(n, adjacency, c.perm, std::max(offDiagonal, 1));
    ASSERT_EQ(f.symbolicStatus, 0);
    ASSERT_EQ(f.factorNonzeros, offDiagonal);
    ASSERT_LE(f.subscriptCount, offDiagonal);
    ASSERT_EQ(f.columnStart.front(), 1);
    EXPECT_EQ(f.subscriptStart[n - 1], f.subscriptCount);
    EXPECT_EQ(f.subscriptStart[n], f.subscriptCount);
    for (int k = 1; k <= n; ++k) {
        const int length = f.columnStart[k] - f.columnStart[k - 1];
        ASSERT_GE(length, 0) << "column " << k;
        if (length > 0) {
            ASSERT_GE(f.subscriptStart[k - 1], 1) << "column " << k;
            ASSERT_LE(f.subscriptStart[k - 1] + length - 1, f.subscriptCount) << "column " << k;
        }
        ASSERT_EQ(f.Rows(k), rows[k - 1]) << "column " << k;
    }

    // The capacity it reports is exactly enough.
    const KernelFactor exact = SymbolicOf(n, adjacency, c.perm, f.subscriptCount);
    EXPECT_EQ(exact.symbolicStatus, 0);
    EXPECT_EQ(exact.columnStart, f.columnStart);
    EXPECT_EQ(exact.subscriptStart, f.subscriptStart);
    if (f.subscriptCount > 0) {
        EXPECT_EQ(SymbolicOf(n, adjacency, c.perm, f.subscriptCount - 1).symbolicStatus, 1);
    }

    // Numeric and solve against a dense Cholesky of the permuted matrix.
    KernelFactor blocked = f;
    LoadAndFactor(c.a, f);
    ASSERT_EQ(f.loadStatus, 0);
    ASSERT_EQ(f.numericStatus, 0);

    // The scheduled factorization gives the same bits, target by target and
    // in panels wherever the columns nest.
    LoadAndFactor(c.a, blocked, false);
    // Staged (0) or, where the growth of the column slots outruns so small a
    // factor's scratch, filled by a second walk (2).
    const KernelSchedule schedule = ScheduleOf(blocked);
    ASSERT_NE(schedule.status, 1);
    for (int panelFrom : PanelChoices) {
        for (int wide : WideVectorChoices()) {
            SCOPED_TRACE("panels from " + std::to_string(panelFrom) + ", wide vectors " + std::to_string(wide));
            KernelFactor scheduled = blocked;
            EXPECT_EQ(FactorBlocked(scheduled, schedule, panelFrom, wide), 0);
            EXPECT_EQ(scheduled.numericStatus, 0);
            EXPECT_EQ(std::memcmp(scheduled.factorValues.data(), f.factorValues.data(),
                                  sizeof(double) * f.factorValues.size()),
                      0);
            EXPECT_EQ(std::memcmp(scheduled.diagonal.data(), f.diagonal.data(), sizeof(double) * n), 0);
        }
    }
    DenseMatrix lower;
    ASSERT_TRUE(DenseCholesky(Permuted(c.dense, c.perm), lower));

    const int rhsCount = 3;
    std::mt19937 random(c.seed + 1);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> block(static_cast<std::size_t>(n) * rhsCount);
    std::generate(block.begin(), block.end(), [&] { return unit(random); });
    std::vector<double> together = block;
    SolveWithKernels(f, together, rhsCount);
    for (int wide : SolveVectorChoices()) {
        for (bool ordered : {false, true}) {
            std::vector<double> sideBySide = Interleaved(block, n, rhsCount);
            SolveInterleavedWithKernels(f, sideBySide, rhsCount, wide, ordered);
            EXPECT_EQ(std::memcmp(Deinterleaved(sideBySide, n, rhsCount).data(), together.data(),
                                  sizeof(double) * together.size()),
                      0)
                << "wide vectors " << wide << (ordered ? ", ordered backward pass" : "");
        }
    }
    for (int r = 0; r < rhsCount; ++r) {
        const std::vector<double> b(block.begin() + r * n, block.begin() + (r + 1) * n);
        std::vector<double> alone = b;
        SolveWithKernels(f, alone, 1);
        const std::vector<double> reference = DenseSolve(lower, b);
        std::vector<double> error(n);
        for (int i = 0; i < n; ++i) {
            error[i] = alone[i] - reference[i];
        }
        EXPECT_LE(MaxNorm(error), 1e-14 * MaxNorm(reference)) << "right-hand side " << r;
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(together[r * n + i], alone[i]) << "right-hand side " << r << ", entry " << i + 1;
        }
    }
}

TEST(KernelProperty, RandomStructuresFactorAndSolveLikeDenseElimination)
{
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        CheckCase(MakeCase(seed));
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Arbitrary numbers where the format expects row numbers, positions or
// permutation values: mostly small (in and just outside range), sometimes extreme.
int WildNumber(std::mt19937& random, int n)
{
    switch (random() % 8) {
    case 0:
        return INT_MIN;
    case 1:
        return INT_MAX;
    case 2:
        return -static_cast<int>(random() % 4);
    default:
        return static_cast<int>(random() % static_cast<unsigned>(n + 3));
    }
}

// Element by element the same bits, or both NaN.
bool SameBitsOrBothNaN(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i]))) {
            return false;
        }
    }
    return true;
}

// Every kernel on input outside the format, with arrays sized exactly as the
// format implies, so that the sanitizers see any access outside them. The
// symbolic result of a wild adjacency must still be a valid storage, which the
// numeric and solve kernels then walk with wild values.
void CheckWildInput(std::uint32_t seed)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int n = 1 + static_cast<int>(random() % 40);
    const int stored = static_cast<int>(random() % 120);

    // BuildAdjacency: wild column pointers and rows, nnz the real length.
    {
        std::vector<int> colptr(n + 1), rowind(std::max(stored, 1));
        for (int& c : colptr) {
            c = random() % 4 == 0 ? WildNumber(random, stored) : static_cast<int>(random() % (stored + 1));
        }
        for (int& r : rowind) {
            r = WildNumber(random, n);
        }
        int nnz = stored;
        int adjCount = static_cast<int>(random() % (2 * stored + 2));
        std::vector<int> adjStart(n + 1), adjList(std::max(adjCount, 1));
        BuildAdjacency(&n, &nnz, colptr.data(), rowind.data(), &adjCount, adjStart.data(), adjList.data());
        ASSERT_GE(adjCount, -1);
    }

    // SymbolicFactorize: wild adjacency and permutation values.
    const int listLength = stored;
    std::vector<int> adjStart(n + 1), adjList(std::max(listLength, 1));
    for (int v = 0; v < n; ++v) {
        adjStart[v] = random() % 6 == 0 ? WildNumber(random, listLength) : 1 + static_cast<int>(random() % (listLength + 1));
    }
    adjStart[n] = listLength + 1;
    for (int& a : adjList) {
        a = WildNumber(random, n);
    }
    std::vector<int> perm = IdentityPermutation(n);
    std::shuffle(perm.begin(), perm.end(), random);
    std::vector<int> invPerm = InversePermutation(perm);
    for (int k = 0; k < n; ++k) {
        if (random() % 10 == 0) {
            invPerm[k] = WildNumber(random, n);
        }
        if (random() % 40 == 0) {
            perm[k] = WildNumber(random, n);
        }
    }
    KernelFactor f;
    f.n = n;
    f.perm = perm;
    f.invPerm = invPerm;
    const int capacity = n * (n - 1) / 2;
    f.columnStart.assign(n + 1, 0);
    f.subscriptStart.assign(n + 1, 0);
    f.subscripts.assign(capacity + 1, 0);
    f.subscriptCount = capacity;
    std::vector<int> reachLink(n), mergeLink(n), marker(n);
    SymbolicFactorize(&n, adjStart.data(), adjList.data(), f.perm.data(), f.invPerm.data(), f.columnStart.data(),
                      &f.factorNonzeros, f.subscriptStart.data(), f.subscripts.data(), &f.subscriptCount,
                      reachLink.data(), mergeLink.data(), marker.data(), &f.symbolicStatus);
    {
        // The merging form of the kernel reads and writes as much, and gives the same.
        KernelFactor g = f;
        g.columnStart.assign(n + 1, 0);
        g.subscriptStart.assign(n + 1, 0);
        g.subscripts.assign(capacity + 1, 0);
        g.subscriptCount = capacity;
        g.factorNonzeros = f.symbolicStatus == 0 ? -1 : f.factorNonzeros;
        std::vector<int> listedIn(n);
        const OrderedGraph graph{n, OneBased<const int>(adjStart.data()), OneBased<const int>(adjList.data()),
                                 OneBased<const int>(g.perm.data()), OneBased<const int>(g.invPerm.data())};
        g.symbolicStatus = SymbolicFactorizeByMerging(
            graph, {g.columnStart.data(), g.subscriptStart.data(), g.subscripts.data(), capacity},
            {reachLink.data(), mergeLink.data(), marker.data(), listedIn.data()}, g.factorNonzeros,
            g.subscriptCount);
        ASSERT_EQ(g.symbolicStatus, f.symbolicStatus);
        if (f.symbolicStatus == 0) {
            EXPECT_EQ(g.columnStart, f.columnStart);
            EXPECT_EQ(g.subscriptStart, f.subscriptStart);
            EXPECT_EQ(g.subscripts, f.subscripts);
            EXPECT_EQ(g.factorNonzeros, f.factorNonzeros);
            EXPECT_EQ(g.subscriptCount, f.subscriptCount);
        }
    }
    if (f.symbolicStatus != 0) {
        return;
    }
    ASSERT_EQ(f.columnStart[0], 1);
    ASSERT_LE(f.subscriptCount, capacity);
    for (int k = 1; k <= n; ++k) {
        const int length = f.columnStart[k] - f.columnStart[k - 1];
        ASSERT_GE(length, 0);
        if (length == 0) {
            continue;
        }
        ASSERT_GE(f.subscriptStart[k - 1], 1);
        ASSERT_LE(f.subscriptStart[k - 1] + length - 1, f.subscriptCount);
        int previous = k;
        for (int row : f.Rows(k)) {
            ASSERT_GT(row, previous) << "column " << k;
            ASSERT_LE(row, n) << "column " << k;
            previous = row;
        }
    }

    // LoadValues: wild rows and column pointers, colptr(n+1) - 1 the real length.
    {
        std::vector<int> colptr(n + 1), rowind(std::max(stored, 1));
        std::vector<double> values(std::max(stored, 1), 1.0);
        for (int& c : colptr) {
            c = random() % 5 == 0 ? WildNumber(random, stored) : 1 + static_cast<int>(random() % (stored + 1));
        }
        colptr[n] = stored + 1;
        for (int& r : rowind) {
            r = WildNumber(random, n);
        }
        std::vector<double> factorValues(f.factorNonzeros + 1), diagonal(n);
        int status = 0;
        LoadValues(&n, &f.factorNonzeros, colptr.data(), rowind.data(), values.data(), f.invPerm.data(),
                   f.columnStart.data(), f.subscriptStart.data(), f.subscripts.data(), factorValues.data(),
                   diagonal.data(), &status);
        ASSERT_TRUE(status == 0 || status == -1);
    }

    // NumericFactorize and SolveFactored on the structure, with wild values.
    const double specials[] = {0.0, -0.0, 1.0, -1.0, 1e300, std::nan(""), INFINITY};
    f.factorValues.resize(f.factorNonzeros + 1);
    f.diagonal.resize(n);
    for (double& v : f.factorValues) {
        v = random() % 3 == 0 ? specials[random() % 7] : 0.01 * static_cast<int>(random() % 200 - 100);
    }
    for (double& d : f.diagonal) {
        d = random() % 4 == 0 ? specials[random() % 7] : 1.0 + static_cast<int>(random() % 100);
    }
    std::vector<int> columnLink(n), nextEntry(n);
    std::vector<double> updateSum(n);
    KernelFactor blocked = f;
    f.numericStatus = 0;
    NumericFactorize(&n, f.columnStart.data(), f.factorValues.data(), f.subscriptStart.data(), f.subscripts.data(),
                     f.diagonal.data(), columnLink.data(), nextEntry.data(), updateSum.data(), &f.numericStatus);
    // Target by target, the scheduled factorization walks the same structure
    // to the same bits, infinities included, and stops where the reference
    // stops. Where two NaNs meet, which one an operation passes on is the
    // compiler's choice of operand order, so a NaN matches any NaN.
    // Staged (0) or, where the growth of the column slots outruns so small a
    // factor's scratch, filled by a second walk (2).
    const KernelSchedule schedule = ScheduleOf(blocked);
    ASSERT_NE(schedule.status, 1);
    KernelFactor scheduled = blocked;
    FactorBlocked(scheduled, schedule, INT_MAX);
    EXPECT_EQ(scheduled.numericStatus, f.numericStatus);
    EXPECT_TRUE(SameBitsOrBothNaN(scheduled.factorValues, f.factorValues));
    EXPECT_TRUE(SameBitsOrBothNaN(scheduled.diagonal, f.diagonal));
    // Panels rely on the structure being closed under elimination, which a
    // wild permutation breaks; here they only have to stay inside the arrays.
    FactorBlocked(blocked, schedule, 0);
    std::vector<double> block(static_cast<std::size_t>(n) * 2, 1.0);
    SolveWithKernels(f, block, 2);
    for (int wide : SolveVectorChoices()) {
        std::vector<double> sideBySide(static_cast<std::size_t>(n) * 2, 1.0);
        SolveInterleavedWithKernels(f, sideBySide, 2, wide);
        EXPECT_TRUE(SameBitsOrBothNaN(Deinterleaved(sideBySide, n, 2), block)) << "wide vectors " << wide;
    }
}

TEST(KernelProperty, InputOutsideTheFormatStaysInsideTheArrays)
{
    for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
        CheckWildInput(seed);
        if (HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
