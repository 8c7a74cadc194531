#include "MatrixMarket.h"
#include "KernelPipeline.h"
#include "NumericStep.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Inspector = ZevraSparseInspector;

int Factor(ZevraSparse& s, UpperMatrix& a)
{
    return s.Factorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
}

int Analyze(ZevraSparse& s, UpperMatrix& a, const std::vector<int>* ordering = nullptr)
{
    return s.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), ordering ? ordering->data() : nullptr);
}

int Refactor(ZevraSparse& s, UpperMatrix& a)
{
    return s.Refactorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
}

std::vector<double> SolveWith(ZevraSparse& s, std::vector<double> b)
{
    double* rhs = b.data();
    EXPECT_EQ(s.Solve(static_cast<int>(b.size()), rhs), 0);
    return b;
}

std::vector<double> RightHandSide(int n)
{
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i) b[i] = 1.0 + (i * 7 % 11) - 5.0;
    return b;
}

// The factor's values, bit for bit.
bool SameFactor(const ZevraSparse& x, const ZevraSparse& y)
{
    const FactorStorage a = Inspector::Storage(x);
    const FactorStorage b = Inspector::Storage(y);
    return a.order == b.order && a.factorNonzeros == b.factorNonzeros &&
           std::memcmp(a.perm, b.perm, sizeof(int) * a.order) == 0 &&
           std::memcmp(a.diagonal, b.diagonal, sizeof(double) * a.order) == 0 &&
           std::memcmp(a.factorValues, b.factorValues, sizeof(double) * a.factorNonzeros) == 0;
}

// The same pattern with other values: off-diagonal entries scaled, the
// diagonal raised so the matrix stays diagonally dominant.
UpperMatrix NewValues(UpperMatrix a, int round)
{
    std::mt19937 random(1000u + static_cast<unsigned>(round));
    std::uniform_real_distribution<double> scale(0.25, 1.0);
    for (int j = 1; j <= a.n; ++j) {
        for (int p = a.colptr[j - 1]; p < a.colptr[j] - 1; ++p) a.values[p] *= scale(random);
        a.values[a.colptr[j] - 1] += round;
    }
    return a;
}

UpperMatrix Bundled(const char* name)
{
    MatrixMarketMatrix m;
    const MatrixMarketStatus status = ReadMatrixMarketMatrix(std::string(ZEVRA_TEST_DATA) + "/" + name, m);
    EXPECT_TRUE(status.Ok()) << name;
    return UpperMatrix{m.n, m.colptr, m.rowind, m.values};
}

std::vector<int> Reversed(int n)
{
    std::vector<int> perm = IdentityPermutation(n);
    std::reverse(perm.begin(), perm.end());
    return perm;
}

std::vector<int> Shuffled(int n, std::uint32_t seed)
{
    std::vector<int> perm = IdentityPermutation(n);
    std::mt19937 random(seed);
    std::shuffle(perm.begin(), perm.end(), random);
    return perm;
}

// Analyze and Refactorize give the factor of Factorize, bit for bit, on the
// same matrix and on new values of its pattern, round after round; so does
// Analyze with the ordering Factorize chose.
TEST(Analyze, RefactorizeGivesTheBitsOfFactorize)
{
    std::vector<std::pair<std::string, UpperMatrix>> matrices = {
        {"grid 2D 12 x 9", GridLaplacian2D(12, 9)},
        {"grid 3D 5 x 4 x 6", GridLaplacian3D(5, 4, 6)},
        {"random 80", RandomSpd(80, 0.06, 7)},
        {"bcsstk01", Bundled("bcsstk01.mtx")},
        {"494_bus", Bundled("494_bus.mtx")},
        {"grid 2D 80 x 80, large but of short columns", GridLaplacian2D(80, 80)},
        {"random 2200 with long columns, with an update schedule", ScheduledFixture()},
    };
    for (auto& [what, a] : matrices) {
        ZevraSparse analysed;
        ASSERT_EQ(Analyze(analysed, a), 0) << what;
        EXPECT_TRUE(analysed.IsAnalyzed()) << what;
        EXPECT_TRUE(Inspector::KeepsEntrySlots(analysed)) << what;
        EXPECT_FALSE(analysed.IsFactorized()) << what;
        std::vector<double> b = RightHandSide(a.n);
        double* rhs = b.data();
        EXPECT_EQ(analysed.Solve(a.n, rhs), 3) << what << ": analysed, not factorized";

        for (int round = 0; round < 4; ++round) {
            UpperMatrix values = NewValues(a, round);
            const std::vector<int> colptr = values.colptr;
            ZevraSparse factored;
            ASSERT_EQ(Factor(factored, values), 0) << what;
            ASSERT_EQ(Refactor(analysed, values), 0) << what << " round " << round;
            EXPECT_EQ(values.colptr, colptr) << what;
            EXPECT_TRUE(SameFactor(analysed, factored)) << what << " round " << round;
            EXPECT_EQ(SolveWith(analysed, b), SolveWith(factored, b)) << what;

            // The ordering Factorize used, given back to Analyze.
            std::vector<int> ordering(a.n);
            ASSERT_EQ(factored.GetOrdering(a.n, ordering.data()), 0);
            ZevraSparse given;
            ASSERT_EQ(Analyze(given, values, &ordering), 0) << what;
            ASSERT_EQ(Refactor(given, values), 0) << what;
            EXPECT_TRUE(SameFactor(given, factored)) << what << ": given ordering";
        }
    }
}

// A caller's ordering: the factor is that of the permuted matrix (against a
// dense Cholesky of P A P^T) and the solution solves A x = b.
// The longest walk of the analysis' schedule, in entries of L: its columns
// times the target's rows.
long long LongestWalkEntries(const ZevraSparse& s)
{
    const FactorStorage f = Inspector::Storage(s);
    const ScheduleStorage& schedule = RecordOf(Inspector::Manager(s))->schedule;
    long long longest = 0;
    for (int k = 1; k <= f.order && schedule.Recorded(); ++k) {
        long long columns = 0;
        for (int e = schedule.runStart[k - 1]; e < schedule.runStart[k];) {
            const int value = schedule.runList[e - 1];
            columns += value < 0 ? 1 : std::abs(schedule.runList[e]);
            e += value < 0 ? 1 : 2;
        }
        longest = std::max(longest, columns * (f.ColumnLength(k) + 1));
    }
    return longest;
}

// A grid whose nested dissection gives chains of nested columns with walks
// long enough for the numeric step to pack them: Refactorize's factor is,
// bit for bit, the one the reference kernel computes on the same structure,
// again after a refactorization with other values, and the packed chains'
// work groups are all released.
TEST(Analyze, PackedChainsGiveTheReferenceFactor)
{
    UpperMatrix a = GridLaplacian3D(32, 32, 32);
    std::vector<int> nd(a.n);
    ASSERT_EQ(ZevraSparse::NestedDissection(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nd.data()), 0);
    ZevraSparse s;
    ASSERT_EQ(Analyze(s, a, &nd), 0);
    ASSERT_GE(LongestWalkEntries(s), PackedChainFromEntries) << "no chain would be packed";
    const int groups = Inspector::Manager(s)->GroupCount();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        UpperMatrix values = NewValues(a, round);
        ASSERT_EQ(Refactor(s, values), 0);
        EXPECT_EQ(Inspector::Manager(s)->GroupCount(), groups);
        const FactorStorage f = Inspector::Storage(s);
        KernelFactor reference;
        reference.n = f.order;
        reference.perm.assign(f.perm, f.perm + f.order);
        reference.invPerm.assign(f.invPerm, f.invPerm + f.order);
        reference.columnStart.assign(f.columnStart, f.columnStart + f.order + 1);
        reference.subscriptStart.assign(f.subscriptStart, f.subscriptStart + f.order + 1);
        reference.subscripts.assign(f.subscripts, f.subscripts + f.subscriptCount);
        reference.factorNonzeros = f.factorNonzeros;
        reference.subscriptCount = f.subscriptCount;
        LoadAndFactor(values, reference);
        ASSERT_EQ(reference.numericStatus, 0);
        EXPECT_EQ(std::memcmp(reference.factorValues.data(), f.factorValues, sizeof(double) * f.factorNonzeros), 0);
        EXPECT_EQ(std::memcmp(reference.diagonal.data(), f.diagonal, sizeof(double) * f.order), 0);
    }
}

TEST(Analyze, GivenOrderingsFactorThePermutedMatrix)
{
    UpperMatrix a = RandomSpd(40, 0.1, 3);
    const DenseMatrix dense = DenseFromUpper(a);
    const std::vector<std::pair<const char*, std::vector<int>>> orderings = {
        {"natural", IdentityPermutation(a.n)},
        {"reversed", Reversed(a.n)},
        {"random", Shuffled(a.n, 11)},
    };
    for (const auto& [what, ordering] : orderings) {
        ZevraSparse s;
        ASSERT_EQ(Analyze(s, a, &ordering), 0) << what;
        ASSERT_EQ(Refactor(s, a), 0) << what;
        std::vector<int> back(a.n);
        ASSERT_EQ(s.GetOrdering(a.n, back.data()), 0);
        EXPECT_EQ(back, ordering) << what;

        DenseMatrix lower;
        ASSERT_TRUE(DenseCholesky(Permuted(dense, ordering), lower));
        const FactorStorage f = Inspector::Storage(s);
        for (int k = 1; k <= a.n; ++k) {
            EXPECT_NEAR(f.diagonal[k - 1], lower(k - 1, k - 1), 1e-12) << what << " column " << k;
            for (int m = 0; m < f.ColumnLength(k); ++m) {
                EXPECT_NEAR(f.ValueOf(k, m), lower(f.RowOf(k, m) - 1, k - 1), 1e-12) << what << " column " << k;
            }
        }
        const std::vector<double> b = RightHandSide(a.n);
        EXPECT_LT(RelativeResidual(a, SolveWith(s, b), b), 1e-14) << what;
    }
}

// A matrix whose pattern is part of the analysed one factors like a dense
// Cholesky of itself.
TEST(Analyze, RefactorizeTakesAPartOfThePattern)
{
    UpperMatrix full = GridLaplacian2D(6, 5, true);
    ZevraSparse s;
    ASSERT_EQ(Analyze(s, full), 0);
    UpperMatrix part = GridLaplacian2D(6, 5, false);  // the 5-point entries lie among the 9-point ones
    ASSERT_EQ(Refactor(s, part), 0);
    const std::vector<double> b = RightHandSide(part.n);
    const std::vector<double> x = SolveWith(s, b);
    DenseMatrix lower;
    ASSERT_TRUE(DenseCholesky(DenseFromUpper(part), lower));
    const std::vector<double> expected = DenseSolve(lower, b);
    for (int i = 0; i < part.n; ++i) EXPECT_NEAR(x[i], expected[i], 1e-12);
}

// A part of the analysed pattern factors on the analysis's structure: bit
// for bit what Factorize gives for the analysed pattern holding the part's
// values and zeros at the entries the part leaves out.
TEST(Analyze, RefactorizeOfAPartGivesTheBitsOfTheAnalysedPatternWithZeros)
{
    UpperMatrix full = GridLaplacian2D(9, 8, true);
    UpperMatrix part = NewValues(GridLaplacian2D(9, 8, false), 1);
    ZevraSparse s;
    ASSERT_EQ(Analyze(s, full), 0);
    ASSERT_EQ(Refactor(s, part), 0);

    UpperMatrix padded = full;
    for (int j = 1; j <= full.n; ++j) {
        for (int p = full.colptr[j - 1]; p < full.colptr[j]; ++p) {
            padded.values[p] = 0.0;
            for (int q = part.colptr[j - 1]; q < part.colptr[j]; ++q) {
                if (part.rowind[q] == full.rowind[p]) padded.values[p] = part.values[q];
            }
        }
    }
    ZevraSparse factored;
    ASSERT_EQ(Factor(factored, padded), 0);
    EXPECT_TRUE(SameFactor(s, factored));
}

// RefactorizeShifted(..., shift) is Refactorize of the matrix whose
// diagonal holds value + shift, bit for bit, for the analysed pattern, a
// part of it and a shared analysis; a pivot failure cured by the shift
// gives 0. A shift that is not finite is refused with nothing changed.
TEST(Analyze, RefactorizeShiftedGivesTheBitsOfTheShiftedMatrix)
{
    UpperMatrix full = RandomSpd(90, 0.08, 31);
    // Every other off-diagonal entry of full.
    std::vector<Entry> kept;
    std::vector<double> diagonal(full.n);
    for (int j = 1; j <= full.n; ++j) {
        for (int p = full.colptr[j - 1]; p < full.colptr[j] - 1; p += 2) {
            kept.push_back({full.rowind[p], j, full.values[p]});
        }
        diagonal[j - 1] = full.values[full.colptr[j] - 1];
    }
    UpperMatrix part = MatrixFromEntries(full.n, kept, diagonal);
    struct Case {
        const char* what;
        UpperMatrix* analysed;
        UpperMatrix* values;
        double shift;
        bool shared;
    };
    const Case cases[] = {
        {"analysed pattern", &full, &full, 0.375, false},
        {"analysed pattern, shared analysis", &full, &full, 1e-3, true},
        {"a part of the pattern", &full, &part, 2.0, false},
        {"a part, shared analysis", &full, &part, -0.125, true},
        {"negative shift", &part, &part, -0.25, false},
        {"a shift that cures a failing pivot", &part, &part, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpperMatrix a = *c.values;
        double shift = c.shift;
        if (shift == 0.0) {
            // Take the diagonal below the spectrum, the shift brings it back.
            for (int j = 1; j <= a.n; ++j) a.values[a.colptr[j] - 1] -= 8.5;
            shift = 8.5;
        }
        UpperMatrix summed = a;
        for (int j = 1; j <= a.n; ++j) summed.values[summed.colptr[j] - 1] += shift;
        ZevraSparse base;
        ASSERT_EQ(Analyze(base, *c.analysed), 0);
        ZevraSparse copy(base);
        ZevraSparse& s = c.shared ? copy : base;
        ASSERT_EQ(s.RefactorizeShifted(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data(), shift),
                  0);
        ZevraSparse reference;
        ASSERT_EQ(Analyze(reference, *c.analysed), 0);
        ASSERT_EQ(Refactor(reference, summed), 0);
        EXPECT_TRUE(SameFactor(s, reference));
        const std::vector<double> b = RightHandSide(a.n);
        EXPECT_EQ(SolveWith(s, b), SolveWith(reference, b));
    }

    ZevraSparse s;
    ASSERT_EQ(Analyze(s, full), 0);
    ASSERT_EQ(Refactor(s, full), 0);
    const std::vector<double> b = RightHandSide(full.n);
    const std::vector<double> x = SolveWith(s, b);
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_EQ(s.RefactorizeShifted(full.n, full.Nonzeros(), full.colptr.data(), full.rowind.data(),
                                       full.values.data(), bad),
                  3);
        EXPECT_EQ(SolveWith(s, b), x);
    }
}

// The pairs (row < column, caller's numbering) that the structure of L
// holds, the matrix's own entries among them.
std::set<std::pair<int, int>> StructurePairs(const ZevraSparse& s)
{
    const FactorStorage f = Inspector::Storage(s);
    std::set<std::pair<int, int>> pairs;
    for (int k = 1; k <= f.order; ++k) {
        for (int m = 0; m < f.ColumnLength(k); ++m) {
            const int r = f.perm[f.RowOf(k, m) - 1];
            const int c = f.perm[k - 1];
            pairs.insert({std::min(r, c), std::max(r, c)});
        }
    }
    return pairs;
}

// a with the row of its first entry above the diagonal in the first column
// that can take one of pairs (a pair (r, j) not in a): the same column
// pointers and count, other rows.
UpperMatrix WithOneRowMoved(UpperMatrix a, const std::set<std::pair<int, int>>& pairs)
{
    std::set<std::pair<int, int>> own;
    for (int j = 1; j <= a.n; ++j) {
        for (int p = a.colptr[j - 1]; p < a.colptr[j]; ++p) own.insert({a.rowind[p], j});
    }
    for (const auto& [r, j] : pairs) {
        if (own.count({r, j}) == 0 && a.colptr[j] - a.colptr[j - 1] > 1) {
            a.rowind[a.colptr[j - 1]] = r;
            return a;
        }
    }
    ADD_FAILURE() << "no pair to move to";
    return a;
}

// The analysed pattern is known exactly, not by its size: a pattern of the
// same count and column pointers with one row moved elsewhere in the
// structure factors as itself (against a dense Cholesky), one moved outside
// it is refused, and the analysed pattern afterwards still gives the bits
// of Factorize. A pattern with entries below the diagonal keeps no slots and
// gives the same bits.
TEST(Analyze, RefactorizeKnowsTheAnalysedPatternExactly)
{
    UpperMatrix a = GridLaplacian2D(6, 5, true);
    ZevraSparse s;
    ASSERT_EQ(Analyze(s, a), 0);
    ASSERT_TRUE(Inspector::KeepsEntrySlots(s));
    const std::set<std::pair<int, int>> inside = StructurePairs(s);
    std::set<std::pair<int, int>> outside;
    for (int j = 2; j <= a.n; ++j) {
        for (int r = 1; r < j; ++r) {
            if (inside.count({r, j}) == 0) outside.insert({r, j});
        }
    }
    ASSERT_FALSE(outside.empty());

    UpperMatrix moved = NewValues(WithOneRowMoved(a, inside), 1);
    ASSERT_EQ(Refactor(s, moved), 0);
    DenseMatrix lower;
    ASSERT_TRUE(DenseCholesky(DenseFromUpper(moved), lower));
    const std::vector<double> b = RightHandSide(a.n);
    const std::vector<double> expected = DenseSolve(lower, b);
    const std::vector<double> x = SolveWith(s, b);
    for (int i = 0; i < a.n; ++i) EXPECT_NEAR(x[i], expected[i], 1e-12) << "row moved inside";

    UpperMatrix away = NewValues(WithOneRowMoved(a, outside), 2);
    EXPECT_EQ(Refactor(s, away), 3);
    EXPECT_EQ(SolveWith(s, b), x) << "the refusal keeps the factor";

    UpperMatrix again = NewValues(a, 3);
    ZevraSparse factored;
    ASSERT_EQ(Refactor(s, again), 0);
    ASSERT_EQ(Factor(factored, again), 0);
    EXPECT_TRUE(SameFactor(s, factored));

    // Both triangles stored, each pair with two values: the one above wins.
    std::vector<Entry> entries;
    std::vector<double> diagonal(a.n);
    for (int j = 1; j <= a.n; ++j) {
        for (int p = again.colptr[j - 1]; p < again.colptr[j] - 1; ++p) {
            entries.push_back({j, again.rowind[p], 0.5 * again.values[p]});  // below, overwritten
            entries.push_back({again.rowind[p], j, again.values[p]});
        }
        diagonal[j - 1] = again.values[again.colptr[j] - 1];
    }
    UpperMatrix both = MatrixFromEntries(a.n, entries, diagonal);
    ZevraSparse full;
    ASSERT_EQ(Analyze(full, both), 0);
    EXPECT_FALSE(Inspector::KeepsEntrySlots(full));
    ASSERT_EQ(Refactor(full, both), 0);
    ZevraSparse factoredBoth;
    ASSERT_EQ(Factor(factoredBoth, both), 0);
    EXPECT_TRUE(SameFactor(full, factoredBoth));
}

// One object refactorizing patterns in turn (the analysed one, a part of it,
// one reaching outside) gives each time the factor of a fresh object that
// refactorizes that pattern once, and refuses the one outside each time.
TEST(Analyze, RefactorizeTakesPatternsInTurn)
{
    UpperMatrix full = GridLaplacian2D(6, 5, true);
    UpperMatrix part = GridLaplacian2D(6, 5, false);
    UpperMatrix outside = MatrixFromEntries(full.n, {{1, full.n, -0.5}}, std::vector<double>(full.n, 8.0));
    ZevraSparse s;
    ASSERT_EQ(Analyze(s, full), 0);
    UpperMatrix* const turns[] = {&full, &full, &part, &outside, &part, &full, &outside, &full};
    for (int turn = 0; turn < 8; ++turn) {
        UpperMatrix values = NewValues(*turns[turn], turn);
        if (turns[turn] == &outside) {
            EXPECT_EQ(Refactor(s, values), 3) << "turn " << turn;
            continue;
        }
        ASSERT_EQ(Refactor(s, values), 0) << "turn " << turn;
        ZevraSparse fresh;
        ASSERT_EQ(Analyze(fresh, full), 0);
        ASSERT_EQ(Refactor(fresh, values), 0);
        EXPECT_TRUE(SameFactor(s, fresh)) << "turn " << turn;
    }

    // A new analysis forgets the patterns checked against the old one: under
    // the natural order the 5-point grid's band leaves out the 9-point
    // grid's entries (i, i + 7).
    const std::vector<int> natural = IdentityPermutation(part.n);
    ASSERT_EQ(Analyze(s, part, &natural), 0);
    EXPECT_EQ(Refactor(s, full), 3);
}

// Every refusal gives 3 and leaves the object and the caller's arrays as
// they were: a factorized object keeps solving with the same bits.
TEST(Analyze, RefusalsChangeNothing)
{
    UpperMatrix a = GridLaplacian2D(5, 4);
    UpperMatrix b = GridLaplacian2D(4, 5);
    UpperMatrix wider = GridLaplacian2D(6, 4);
    UpperMatrix outside = GridLaplacian2D(5, 4);
    // Entry (1, n) lies outside the structure of the 5 x 4 grid's factor for
    // the natural ordering (its first column reaches rows 2 and 6 only).
    outside = MatrixFromEntries(a.n, {{1, a.n, -0.5}}, std::vector<double>(a.n, 8.0));

    using Call = std::function<int(ZevraSparse&)>;
    struct Case {
        const char* what;
        Call call;
    };
    std::vector<int> duplicate = IdentityPermutation(a.n);
    duplicate[3] = duplicate[4];
    std::vector<int> zero = IdentityPermutation(a.n);
    zero[0] = 0;
    std::vector<int> tooLarge = IdentityPermutation(a.n);
    tooLarge[a.n - 1] = a.n + 1;
    std::vector<int> natural = IdentityPermutation(a.n);
    const Case cases[] = {
        {"Analyze, a number twice", [&](ZevraSparse& s) { return Analyze(s, b, &duplicate); }},
        {"Analyze, a zero", [&](ZevraSparse& s) { return Analyze(s, b, &zero); }},
        {"Analyze, n + 1", [&](ZevraSparse& s) { return Analyze(s, b, &tooLarge); }},
        {"Analyze, n = 0", [&](ZevraSparse& s) { return s.Analyze(0, 1, b.colptr.data(), b.rowind.data(), nullptr); }},
        {"Analyze, null rowind", [&](ZevraSparse& s) { return s.Analyze(b.n, b.Nonzeros(), b.colptr.data(), nullptr, nullptr); }},
        {"Refactorize, another n", [&](ZevraSparse& s) { return Refactor(s, wider); }},
        {"Refactorize, an entry outside the structure", [&](ZevraSparse& s) { return Refactor(s, outside); }},
        {"Refactorize, null values",
         [&](ZevraSparse& s) { return s.Refactorize(b.n, b.Nonzeros(), b.colptr.data(), b.rowind.data(), nullptr); }},
    };
    const std::vector<double> rhs = RightHandSide(a.n);
    for (const Case& c : cases) {
        ZevraSparse s;
        ASSERT_EQ(Analyze(s, a, &natural), 0);
        ASSERT_EQ(Refactor(s, a), 0);
        const std::vector<double> expected = SolveWith(s, rhs);
        ZevraMemoryManager* manager = Inspector::Manager(s);
        const int groups = manager->GroupCount();
        const UpperMatrix passedB = b, passedOutside = outside, passedWider = wider;

        EXPECT_EQ(c.call(s), 3) << c.what;
        EXPECT_TRUE(s.IsFactorized()) << c.what;
        EXPECT_EQ(Inspector::Manager(s), manager) << c.what;
        EXPECT_EQ(manager->GroupCount(), groups) << c.what;
        EXPECT_EQ(SolveWith(s, rhs), expected) << c.what;
        EXPECT_EQ(b.colptr, passedB.colptr) << c.what;
        EXPECT_EQ(outside.colptr, passedOutside.colptr) << c.what;
        EXPECT_EQ(wider.colptr, passedWider.colptr) << c.what;
    }

    // No analysis at all.
    ZevraSparse fresh;
    EXPECT_EQ(Refactor(fresh, a), 3);
    EXPECT_FALSE(fresh.IsAnalyzed());
    EXPECT_EQ(fresh.GetOrdering(a.n, natural.data()), 3);
}

// The failing column is named in the caller's numbering, whatever the
// ordering, after Factorize and after Refactorize; 0 after anything else.
TEST(Analyze, FailedColumnNamesThePivotThatFailed)
{
    // [[1 1 0] [1 1 0] [0 0 1]]: the second pivot of the natural order is 0.
    UpperMatrix singular = MatrixFromEntries(3, {{1, 2, 1.0}}, {1.0, 1.0, 1.0});
    // A diagonal matrix with one negative entry fails there in any order.
    UpperMatrix negative = MatrixFromEntries(5, {}, {1.0, 2.0, 3.0, -4.0, 5.0});
    // In the natural order a large grid (the grouped list walk) and the
    // scheduled fixture fail at the unknown whose diagonal entry is made
    // negative, and not before.
    UpperMatrix grid = GridLaplacian2D(80, 80);
    grid.values[grid.colptr[3000] - 1] = -1000.0;
    UpperMatrix scheduled = ScheduledFixture();
    scheduled.values[scheduled.colptr[300] - 1] = -1000.0;
    struct Case {
        const char* what;
        UpperMatrix* a;
        std::vector<int> ordering;  // empty: Factorize with its own ordering
        int failedColumn;
    };
    const Case cases[] = {
        {"natural order, second pivot", &singular, {1, 2, 3}, 2},
        {"reversed order", &singular, {3, 2, 1}, 1},
        {"third unknown first", &singular, {3, 1, 2}, 2},
        {"negative diagonal entry, own ordering", &negative, {}, 4},
        {"negative diagonal entry, reversed", &negative, {5, 4, 3, 2, 1}, 4},
        {"large grid, natural order", &grid, IdentityPermutation(grid.n), 3000},
        {"with an update schedule, natural order", &scheduled, IdentityPermutation(scheduled.n), 300},
    };
    for (const Case& c : cases) {
        ZevraSparse s;
        if (c.ordering.empty()) {
            EXPECT_EQ(Factor(s, *c.a), 1) << c.what;
        } else {
            ASSERT_EQ(Analyze(s, *c.a, &c.ordering), 0) << c.what;
            EXPECT_EQ(s.FailedColumn(), 0) << c.what;
            EXPECT_EQ(Refactor(s, *c.a), 1) << c.what;
        }
        EXPECT_EQ(s.FailedColumn(), c.failedColumn) << c.what;
        EXPECT_FALSE(s.IsFactorized()) << c.what;
        EXPECT_TRUE(s.IsAnalyzed()) << c.what;
    }

    ZevraSparse s;
    UpperMatrix good = GridLaplacian2D(3, 3);
    EXPECT_EQ(s.FailedColumn(), 0);
    ASSERT_EQ(Factor(s, good), 0);
    EXPECT_EQ(s.FailedColumn(), 0);
}

// The shift-and-retry loop: after a pivot failure the analysis stays, the
// object does not solve, and a shifted matrix factors on the same structure.
TEST(Analyze, ShiftAndRetryKeepsTheAnalysis)
{
    UpperMatrix a = GridLaplacian2D(6, 6);
    for (int j = 1; j <= a.n; ++j) a.values[a.colptr[j] - 1] -= 4.5;  // indefinite
    ZevraSparse s;
    EXPECT_EQ(Factor(s, a), 1);
    EXPECT_NE(s.FailedColumn(), 0);
    ZevraMemoryManager* manager = Inspector::Manager(s);
    std::vector<double> b = RightHandSide(a.n);
    double* rhs = b.data();
    EXPECT_EQ(s.Solve(a.n, rhs), 3);

    double shift = 0.5;
    int result = 1;
    int attempts = 0;
    while (result == 1 && attempts < 10) {
        for (int j = 1; j <= a.n; ++j) a.values[a.colptr[j] - 1] += shift;
        result = Refactor(s, a);
        shift *= 2.0;
        ++attempts;
    }
    ASSERT_EQ(result, 0);
    EXPECT_GT(attempts, 1);
    EXPECT_EQ(s.FailedColumn(), 0);
    EXPECT_EQ(Inspector::Manager(s), manager);
    const std::vector<double> rhsB = RightHandSide(a.n);
    EXPECT_LT(RelativeResidual(a, SolveWith(s, rhsB), rhsB), 1e-13);
}

TEST(Analyze, LogDeterminantMatchesTheDenseFactor)
{
    std::vector<std::pair<std::string, UpperMatrix>> matrices = {
        {"n = 1", MatrixFromEntries(1, {}, {9.0})},
        {"grid 2D 7 x 6", GridLaplacian2D(7, 6)},
        {"random 50", RandomSpd(50, 0.1, 5)},
        {"bcsstk01", Bundled("bcsstk01.mtx")},
    };
    for (auto& [what, a] : matrices) {
        ZevraSparse s;
        double value = -1.0;
        EXPECT_EQ(s.LogDeterminant(value), 3) << what;
        EXPECT_EQ(value, -1.0) << what;
        ASSERT_EQ(Factor(s, a), 0) << what;
        ASSERT_EQ(s.LogDeterminant(value), 0) << what;
        DenseMatrix lower;
        ASSERT_TRUE(DenseCholesky(DenseFromUpper(a), lower));
        double expected = 0.0;
        for (int k = 0; k < a.n; ++k) expected += 2.0 * std::log(lower(k, k));
        EXPECT_NEAR(value, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << what;
    }
}

TEST(Analyze, StructureQueriesDescribeTheAnalysis)
{
    // Full 3 x 3: L has 3 off-diagonal entries, 2 subscripts, 3^2 + 2^2 + 1 operations.
    UpperMatrix a = MatrixFromEntries(3, {{1, 2, 1.0}, {1, 3, 1.0}, {2, 3, 1.0}}, {4.0, 4.0, 4.0});
    ZevraSparse s;
    EXPECT_EQ(s.FactorNonzeros(), 0);
    EXPECT_EQ(s.FactorOperations(), 0.0);
    const std::vector<int> natural = IdentityPermutation(3);
    ASSERT_EQ(Analyze(s, a, &natural), 0);
    EXPECT_EQ(s.FactorNonzeros(), 3);
    EXPECT_EQ(s.SubscriptCount(), 2);
    EXPECT_EQ(s.FactorOperations(), 14.0);
    std::vector<int> ordering(2);
    EXPECT_EQ(s.GetOrdering(2, ordering.data()), 3);
}

// Copies share a factorization; a Refactorize or Analyze on one of them,
// followed by destruction in either order, never changes what the other
// solves with.
void CheckCopiesKeepTheirFactor(UpperMatrix a, bool analysedFirst)
{
    UpperMatrix shifted = NewValues(a, 3);
    const std::vector<double> b = RightHandSide(a.n);
    enum class Step { Refactorize, Analyze, Factorize };
    for (const Step step : {Step::Refactorize, Step::Analyze, Step::Factorize}) {
        for (const bool moveSource : {true, false}) {
            for (const bool destroyMovingFirst : {true, false}) {
                auto source = std::make_unique<ZevraSparse>();
                if (analysedFirst) {
                    ASSERT_EQ(Analyze(*source, a), 0);
                    ASSERT_EQ(Refactor(*source, a), 0);
                } else {
                    ASSERT_EQ(Factor(*source, a), 0);
                }
                auto target = std::make_unique<ZevraSparse>(*source);
                auto third = std::make_unique<ZevraSparse>();
                *third = *target;
                const std::vector<double> expected = SolveWith(*source, b);

                ZevraSparse& moving = moveSource ? *source : *target;
                if (step == Step::Refactorize) {
                    ASSERT_EQ(Refactor(moving, shifted), 0);
                    EXPECT_LT(RelativeResidual(shifted, SolveWith(moving, b), b), 1e-13);
                    ZevraSparse fresh;
                    ASSERT_EQ(Factor(fresh, shifted), 0);
                    EXPECT_TRUE(SameFactor(moving, fresh));
                } else if (step == Step::Analyze) {
                    ASSERT_EQ(Analyze(moving, a), 0);
                } else {
                    ASSERT_EQ(Factor(moving, shifted), 0);
                }
                std::unique_ptr<ZevraSparse>& movingOwner = moveSource ? source : target;
                std::unique_ptr<ZevraSparse>& stayingOwner = moveSource ? target : source;
                if (destroyMovingFirst) movingOwner.reset();
                EXPECT_EQ(SolveWith(*stayingOwner, b), expected);
                EXPECT_EQ(SolveWith(*third, b), expected);
                stayingOwner.reset();
                EXPECT_EQ(SolveWith(*third, b), expected);
                if (!destroyMovingFirst) {
                    // Alone now, on its own analysis and whatever it took along.
                    third.reset();
                    ASSERT_EQ(Refactor(*movingOwner, a), 0);
                    ZevraSparse fresh;
                    ASSERT_EQ(Factor(fresh, a), 0);
                    EXPECT_TRUE(SameFactor(*movingOwner, fresh));
                    EXPECT_EQ(SolveWith(*movingOwner, b), SolveWith(fresh, b));
                }
            }
        }
    }
}

// The scheduled fixture has an update schedule, it and the 80 x 80 grid an
// order for the backward pass, and an analysis by Analyze keeps its
// pattern's slots, all of which the copy that refactorizes takes along with
// its analysis.
TEST(Analyze, CopiesKeepTheirFactorWhenOneRefactorizes)
{
    for (const UpperMatrix& a : {GridLaplacian2D(7, 7), GridLaplacian2D(80, 80), ScheduledFixture()}) {
        for (const bool analysedFirst : {false, true}) {
            SCOPED_TRACE("order " + std::to_string(a.n) + (analysedFirst ? ", analysed first" : ""));
            CheckCopiesKeepTheirFactor(a, analysedFirst);
        }
    }
}

// Every allocation group and release of Analyze and Refactorize can fail,
// each with its code, and the object recovers at the next call. (A shared
// analysis whose copy cannot be had: NoManagerTest, which can make the heap
// fail.)
TEST(Analyze, ManagerFaultsGiveTheirCodes)
{
    struct Case {
        const char* what;
        bool givenOrdering;
        int refuseAllocation;
        int failRelease;
        int result;
    };
    const Case cases[] = {
        {"mmd: permutation group refused", false, 1, 0, 2},
        {"mmd: numeric storage group refused", false, 9, 0, 2},
        {"mmd: ordering work release fails", false, 0, 1, 2},
        {"given: ordering check refused", true, 1, 0, 2},
        {"given: ordering check release fails", true, 0, 1, -1},
        {"given: permutation group refused", true, 2, 0, 2},
        {"given: graph group refused", true, 3, 0, 2},
        {"given: column count work refused", true, 4, 0, 2},
        {"given: symbolic storage refused", true, 5, 0, 2},
        {"given: symbolic work refused", true, 6, 0, 2},
        {"given: numeric storage refused", true, 9, 0, 2},
        {"given: column count release fails", true, 0, 2, -1},
        {"given: graph release fails", true, 0, 3, -1},
        {"given: symbolic work release fails", true, 0, 4, -1},
        {"given: pattern slots refused", true, 7, 0, 2},
        {"given: pattern slots work refused", true, 8, 0, 2},
        {"given: pattern slots work release fails", true, 0, 5, -1},
    };
    for (const Case& c : cases) {
        UpperMatrix a = GridLaplacian2D(4, 3);
        const std::vector<int> natural = IdentityPermutation(a.n);
        ZevraSparse s;
        ZevraMemoryManager* manager = Inspector::Manager(s);
        manager->RefuseAllocation(c.refuseAllocation);
        manager->FailRelease(c.failRelease);
        EXPECT_EQ(Analyze(s, a, c.givenOrdering ? &natural : nullptr), c.result) << c.what;
        EXPECT_FALSE(s.IsAnalyzed()) << c.what;
        EXPECT_EQ(Refactor(s, a), 3) << c.what;
        Inspector::Manager(s)->RefuseAllocation(0);
        Inspector::Manager(s)->FailRelease(0);
        EXPECT_EQ(Analyze(s, a), 0) << c.what;
        EXPECT_EQ(Refactor(s, a), 0) << c.what;
    }

    // Refactorize: the numeric work group and its release.
    UpperMatrix a = GridLaplacian2D(4, 3);
    {
        ZevraSparse s;
        ASSERT_EQ(Analyze(s, a), 0);
        Inspector::Manager(s)->RefuseAllocation(1);
        EXPECT_EQ(Refactor(s, a), 2);
        Inspector::Manager(s)->FailRelease(1);
        EXPECT_EQ(Refactor(s, a), -1);
        EXPECT_FALSE(s.IsFactorized());
        EXPECT_EQ(Refactor(s, a), 0);
    }
}

}  // namespace
