/*
 * Checks the sparse vector primitives against small hand-worked cases, then checks the
 * multi-column and interleaved forms against the simpler primitives they must reproduce. The
 * larger tests follow one path: seeded inputs are generated, one copy of the target goes through
 * repeated simple calls, another through the combined call, and the two are compared bit for bit.
 * Indices and column offsets are one-based, and counts are passed by address. The interleaved
 * checks build on each other, since e_daxpyim is first compared with e_daxpyi and then serves as
 * the reference for the multi-column form.
 */
#include "SparseBlas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(SparseBlas, ZeroRoutinesHonourCountAndStride)
{
    std::vector<int> ints(7, 9);
    std::vector<double> doubles(7, 9.0);
    // The count is the number of elements cleared, not the span covered: 3 with stride 2 clears
    // positions 0, 2 and 4, and position 6 must keep its 9.
    int count = 3, stride = 2;
    e_izero(&count, ints.data(), &stride);
    e_dzero(&count, doubles.data(), &stride);
    EXPECT_EQ(ints, (std::vector<int>{0, 9, 0, 9, 0, 9, 9}));
    EXPECT_EQ(doubles, (std::vector<double>{0, 9, 0, 9, 0, 9, 9}));
    count = 0;
    // Starts at an element that still holds 9, so a routine that wrote one element before testing
    // the count would be caught.
    e_izero(&count, ints.data() + 1, &stride);
    EXPECT_EQ(ints[1], 9);
}

TEST(SparseBlas, AxpyiScattersThroughOneBasedIndices)
{
    std::vector<double> x = {1.0, 2.0, 3.0};
    // Indices are deliberately out of order. With a = -2, y[3] becomes 40 - 2 = 38, y[0] becomes
    // 10 - 4 = 6 and y[2] becomes 30 - 6 = 24, while y[1] is not named and stays 20.
    std::vector<int> index = {4, 1, 3};
    std::vector<double> y = {10.0, 20.0, 30.0, 40.0};
    int count = 3;
    double a = -2.0;
    e_daxpyi(&count, &a, x.data(), index.data(), y.data());
    EXPECT_EQ(y, (std::vector<double>{6.0, 20.0, 24.0, 38.0}));
    count = 0;
    e_daxpyi(&count, &a, x.data(), index.data(), y.data());
    EXPECT_EQ(y, (std::vector<double>{6.0, 20.0, 24.0, 38.0}));
}

TEST(SparseBlas, DotiAddsInIncreasingOrder)
{
    // 1e16 + 1 - 1e16 in this order is 0 in doubles; another order would give 1.
    std::vector<double> x = {1e16, 1.0, -1e16};
    // Every index names y[1], which is 1.0, so the products are the x values themselves and only
    // the order of the additions decides the result.
    std::vector<int> index = {2, 2, 2};
    std::vector<double> y = {5.0, 1.0};
    int count = 3;
    EXPECT_EQ(e_ddoti(&count, x.data(), index.data(), y.data()), 0.0);
    std::vector<double> x2 = {2.0, 3.0};
    std::vector<int> index2 = {1, 2};
    count = 2;
    // 2 * 5 + 3 * 1 = 13.
    EXPECT_EQ(e_ddoti(&count, x2.data(), index2.data(), y.data()), 13.0);
    count = 0;
    EXPECT_EQ(e_ddoti(&count, x2.data(), index2.data(), y.data()), 0.0);
}

// Values whose products and sums round, so that any change of order shows.
std::vector<double> Rounding(std::size_t size, std::uint32_t seed)
{
    // The generator is local and seeded by the caller, so equal arguments give equal vectors
    // within a run; callers pass different seeds to keep their inputs distinct.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> v(size);
    for (double& x : v) {
        x = unit(random) / 3.0;
    }
    return v;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    // Comparing bytes is stricter than == on doubles, as it tells 0.0 from -0.0. The sizes are
    // compared first so that memcmp cannot read past the shorter vector.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
}

typedef void (*MultiColumnScatterAdd)(const int*, const int*, const double*, const int*, const double*, const int*,
                                      double*);

// A multi-column scatter-add against one e_daxpyi per column, in column
// order: every count of rows up to past two blocks of 16, with rows numbered
// one after another (read as vectors) and with gaps, and more columns than
// it requests ahead.
void ExpectOneAxpyiPerColumn(MultiColumnScatterAdd scatterAdd)
{
    for (int gap : {1, 3}) {
        for (int count = 0; count <= 37; ++count) {
            for (int columns : {0, 1, 2, 5, 21}) {
                SCOPED_TRACE("gap " + std::to_string(gap) + ", rows " + std::to_string(count) + ", columns " +
                             std::to_string(columns));
                // The extra element keeps the vector non-empty when count is 0.
                std::vector<int> index(count + 1);
                for (int t = 0; t < count; ++t) {
                    // Gap 1 gives 2, 3, 4 and so on; gap 3 gives 3, 5, 8, 11, 14, 18, with uneven
                    // steps. The indices stay strictly increasing, and since they start above 1,
                    // y[0] must never change.
                    index[t] = 2 + gap * t + (gap > 1 && t % 5 == 0 ? 1 : 0);
                }
                // Room per column in x: the largest count, 37, plus the largest shift of 2 from c
                // % 3 makes 39, which fits in 40. Raising the row count means raising this too.
                const int values = 40;
                std::vector<double> x = Rounding(static_cast<std::size_t>(columns) * values + 1, 7);
                std::vector<double> a = Rounding(columns + 1, 8);
                std::vector<int> offset(columns + 1);
                for (int c = 0; c < columns; ++c) {
                    // One-based start of each column's values, shifted unevenly: 1, 42, 83, 121
                    // for the first four columns.
                    offset[c] = 1 + c * values + c % 3;
                }
                // Must reach the largest index: with gap 3 and 37 rows that is 2 + 3 * 36 = 110,
                // within 123 elements.
                const std::vector<double> y = Rounding(3 + gap * 40, 9);
                std::vector<double> expected = y;
                for (int c = 0; c < columns; ++c) {
                    int n = count;
                    // Takes 1 off the one-based offset to form the pointer. With no columns this
                    // loop does nothing, so the combined call must leave y as it was.
                    e_daxpyi(&n, &a[c], x.data() + offset[c] - 1, index.data(), expected.data());
                }
                std::vector<double> together = y;
                int n = count, m = columns;
                scatterAdd(&n, &m, a.data(), offset.data(), x.data(), index.data(), together.data());
                EXPECT_TRUE(SameBits(together, expected));
            }
        }
    }
}

TEST(SparseBlas, MultiColumnScatterAddEqualsOneAxpyiPerColumn) { ExpectOneAxpyiPerColumn(e_dmaxpyi); }

TEST(SparseBlas, WideMultiColumnScatterAddEqualsOneAxpyiPerColumn)
{
    if (e_widevectors() != 1) {
        GTEST_SKIP() << "this build or processor has no wide vectors; e_dmaxpyiw is e_dmaxpyi here";
    }
    ExpectOneAxpyiPerColumn(e_dmaxpyiw);
}

// The interleaved primitives of one vector width, here pairs of doubles.
// Their forms on wider vectors are built into the interleaved solve, whose
// tests compare every width with the reference solve.
struct InterleavedPrimitives {
    const char* name;
    void (*addColumn)(const int*, const int*, const double*, const double*, const int*, double*);
    void (*addColumns)(const int*, const int*, const int*, const double*, const int*, const double*, const int*,
                       double*);
    void (*dot)(const int*, const int*, const double*, const int*, const double*, double*);
    void (*dotTwo)(const int*, const double*, const int*, const int*, const double*, const int*, const int*,
                   const double*, double*, double*);
};

// Both interleaved tests loop over this list, so an entry added here is covered by both. The
// initializers follow the member order of the struct.
std::vector<InterleavedPrimitives> InterleavedPrimitiveWidths()
{
    return {{"pairs", e_daxpyim, e_dmaxpyim, e_ddotim, e_ddotim2}};
}

// e_daxpyim, e_ddotim and e_ddotim2 against e_daxpyi
// and e_ddoti on each of the k vectors alone, for every k up to one past the
// widest block.
TEST(SparseBlas, InterleavedPrimitivesEqualThePrimitivesOnEachVector)
{
    const int n = 12;
    const std::vector<int> index = {2, 3, 5, 8, 9, 12};
    // Differs in length from index and shares only row 5 with it, so dotTwo has to handle unequal
    // counts and rows that appear in one list alone.
    const std::vector<int> other = {1, 4, 5, 6};
    for (const InterleavedPrimitives& p : InterleavedPrimitiveWidths()) {
        for (int k = 1; k <= 9; ++k) {
            SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(k) + " vectors");
            const std::vector<double> x = Rounding(index.size(), 1), x2 = Rounding(other.size(), 2);
            std::vector<double> a = Rounding(k, 3);
            // Row i of vector r lies at i * k + r, both from zero: with k = 3, row 4 of vector 2
            // is element 14.
            const std::vector<double> sideBySide = Rounding(static_cast<std::size_t>(n) * k, 4);
            std::vector<double> scattered = sideBySide;
            std::vector<double> dot(k), dot2(k), pairDot(k), pairDot2(k);
            int count = static_cast<int>(index.size()), count2 = static_cast<int>(other.size()), lanes = k;
            p.addColumn(&count, &lanes, a.data(), const_cast<double*>(x.data()), const_cast<int*>(index.data()),
                        scattered.data());
            p.dot(&count, &lanes, const_cast<double*>(x.data()), const_cast<int*>(index.data()),
                  const_cast<double*>(sideBySide.data()), dot.data());
            p.dot(&count2, &lanes, const_cast<double*>(x2.data()), const_cast<int*>(other.data()),
                  const_cast<double*>(sideBySide.data()), dot2.data());
            p.dotTwo(&count, const_cast<double*>(x.data()), const_cast<int*>(index.data()), &count2,
                     const_cast<double*>(x2.data()), const_cast<int*>(other.data()), &lanes,
                     const_cast<double*>(sideBySide.data()), pairDot.data(), pairDot2.data());
            for (int r = 0; r < k; ++r) {
                // alone is vector r taken out of the interleaved input, and updated is its
                // reference result; expected receives the same vector out of the interleaved
                // result.
                std::vector<double> alone(n), expected(n);
                for (int i = 0; i < n; ++i) {
                    alone[i] = sideBySide[static_cast<std::size_t>(i) * k + r];
                }
                std::vector<double> updated = alone;
                e_daxpyi(&count, &a[r], const_cast<double*>(x.data()), const_cast<int*>(index.data()), updated.data());
                for (int i = 0; i < n; ++i) {
                    expected[i] = scattered[static_cast<std::size_t>(i) * k + r];
                }
                EXPECT_TRUE(SameBits(expected, updated)) << "vector " << r;
                // The dot products read the values from before the scatter-add, as the interleaved
                // calls did, hence alone and not updated.
                const double single = e_ddoti(&count, const_cast<double*>(x.data()), const_cast<int*>(index.data()),
                                              alone.data());
                const double single2 = e_ddoti(&count2, const_cast<double*>(x2.data()), const_cast<int*>(other.data()),
                                               alone.data());
                // The paired routine must agree with both single dot products, so each reference
                // value appears twice.
                EXPECT_TRUE(SameBits({dot[r], dot2[r], pairDot[r], pairDot2[r]}, {single, single2, single, single2}))
                    << "vector " << r;
            }
        }
    }
}

// e_dmaxpyim against one e_daxpyim per column, in column
// order: for every number of vectors up to one past the widest block, row
// counts on both sides of the count from which rows are worked in tiles, odd
// and even.
TEST(SparseBlas, MultiColumnInterleavedScatterAddEqualsOneAxpyimPerColumn)
{
    for (const InterleavedPrimitives& p : InterleavedPrimitiveWidths()) {
        for (int k = 1; k <= 9; ++k) {
            for (int count : {0, 1, 5, 63, 64, 65, 70}) {
                for (int columns : {1, 2, 5}) {
                    SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(k) + " vectors, rows " +
                                 std::to_string(count) + ", columns " + std::to_string(columns));
                    // The largest index is at most 2 * count + 1, so it stays inside n even for
                    // the longest list.
                    const int n = 2 * count + 3;
                    std::vector<int> index(count + 1);
                    for (int t = 0; t < count; ++t) {
                        // Gives 3, 4, 6, 9, 10, 12: strictly increasing, with steps of 1, 2 and 3.
                        index[t] = 2 + 2 * t + (t % 3 == 0 ? 1 : 0);
                    }
                    // Must hold the largest count, 70, plus a shift of up to 2.
                    const int values = 80;
                    std::vector<double> x = Rounding(static_cast<std::size_t>(columns) * values + 1, 11);
                    // Multipliers are grouped by column, k to each: with k = 3, those of column 2
                    // start at element 6.
                    std::vector<double> a = Rounding(static_cast<std::size_t>(columns) * k, 12);
                    std::vector<int> offset(columns);
                    for (int c = 0; c < columns; ++c) {
                        offset[c] = 1 + c * values + c % 3;
                    }
                    const std::vector<double> y = Rounding(static_cast<std::size_t>(n) * k, 13);
                    std::vector<double> expected = y;
                    int rows = count, lanes = k, width = columns;
                    for (int c = 0; c < columns; ++c) {
                        // Calls e_daxpyim itself and not p.addColumn, so every entry of the width
                        // list is held to the same reference.
                        e_daxpyim(&rows, &lanes, a.data() + c * k, x.data() + offset[c] - 1, index.data(),
                                  expected.data());
                    }
                    std::vector<double> together = y;
                    p.addColumns(&rows, &width, &lanes, a.data(), offset.data(), x.data(), index.data(),
                                 together.data());
                    EXPECT_TRUE(SameBits(together, expected));
                }
            }
        }
    }
}

}  // namespace
