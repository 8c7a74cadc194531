#include "BundledMatrices.h"
#include "CholeskyKernels.h"
#include "KernelPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// What one loader leaves in the factor storage.
struct Loaded {
    std::vector<double> factorValues;
    std::vector<double> diagonal;
    int missing = 0;  // LoadValues: status; the cursors: entries dropped
};

constexpr double kStale = -77.0;

Loaded ByLoadValues(const UpperMatrix& a, const KernelFactor& f)
{
    Loaded out{std::vector<double>(f.factorNonzeros + 1, kStale), std::vector<double>(f.n, kStale), 0};
    UpperMatrix copy = a;
    for (int& p : copy.colptr) {
        ++p;
    }
    LoadValues(&f.n, &f.factorNonzeros, copy.colptr.data(), copy.rowind.data(), copy.values.data(), f.invPerm.data(),
               f.columnStart.data(), f.subscriptStart.data(), f.subscripts.data(), out.factorValues.data(),
               out.diagonal.data(), &out.missing);
    return out;
}

int EntriesBelowDiagonal(const UpperMatrix& a)
{
    int below = 0;
    for (int j = 1; j <= a.n; ++j) {
        for (int p = a.colptr[j - 1]; p < a.colptr[j]; ++p) {
            below += a.rowind[p] > j ? 1 : 0;
        }
    }
    return below;
}

Loaded ByCursors(const UpperMatrix& a, const KernelFactor& f, int entriesBelow)
{
    Loaded out{std::vector<double>(f.factorNonzeros + 1, kStale), std::vector<double>(f.n, kStale), 0};
    const UpperMatrix copy = a;
    const int n = a.n;
    std::vector<int> cursor(n, -5), rowSlot(n, -5);
    out.missing = LoadValuesByCursors(copy.View(), entriesBelow, f.Structure(),
                                      FactorValuesView(out.factorValues.data(), out.diagonal.data()),
                                      {cursor.data(), rowSlot.data()});
    EXPECT_EQ(copy.colptr, a.colptr);
    EXPECT_EQ(copy.rowind, a.rowind);
    EXPECT_EQ(copy.values, a.values);
    return out;
}

// RecordEntrySlots, then, where every entry has a slot, LoadValuesBySlots
// with those slots.
Loaded BySlots(const UpperMatrix& a, const KernelFactor& f)
{
    Loaded out{std::vector<double>(f.factorNonzeros + 1, kStale), std::vector<double>(f.n, kStale), 0};
    const UpperMatrix copy = a;
    const int n = a.n;
    const int entries = a.Nonzeros();
    std::vector<int> entryStart(n + 1, -5), entryRow(entries - n, -5), entrySource(entries - n, -5);
    std::vector<int> slotOf(n, -5), slots(entries, -5);
    out.missing = RecordEntrySlots(copy.View(), f.Structure(),
                                   {entryStart.data(), entryRow.data(), entrySource.data(), entries - n, slotOf.data()},
                                   slots.data());
    if (out.missing == 0) {
        LoadValuesBySlots(copy.values.data(), entries, slots.data(), f.Structure(),
                          FactorValuesView(out.factorValues.data(), out.diagonal.data()));
    }
    EXPECT_EQ(copy.colptr, a.colptr);
    EXPECT_EQ(copy.rowind, a.rowind);
    return out;
}

int UnplacedByCursors(const UpperMatrix& a, const KernelFactor& f)
{
    std::vector<int> cursor(a.n, -5), rowSlot(a.n, -5);
    return CountUnplacedByCursors(a.View(), f.Structure(), {cursor.data(), rowSlot.data()});
}

int UnplacedBySearch(const UpperMatrix& a, const KernelFactor& f)
{
    return CountUnplacedEntries(a.View(), f.Structure());
}

bool SameBits(const std::vector<double>& x, const std::vector<double>& y)
{
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
}

// Loads a into the structure f with both loaders and the count of both
// checks. Where every entry has a slot, the cursors must leave exactly what
// LoadValues leaves; where some have none, both counts agree, and the
// cursors drop those and still place the rest as LoadValues does.
void ExpectLikeLoadValues(const UpperMatrix& a, const KernelFactor& f, int expectedUnplaced)
{
    ASSERT_EQ(f.symbolicStatus, 0);
    EXPECT_EQ(UnplacedBySearch(a, f), expectedUnplaced);
    EXPECT_EQ(UnplacedByCursors(a, f), expectedUnplaced);
    const Loaded reference = ByLoadValues(a, f);
    EXPECT_EQ(reference.missing, expectedUnplaced == 0 ? 0 : -1);
    for (const int below : {EntriesBelowDiagonal(a), 1}) {
        if (below == 0 && EntriesBelowDiagonal(a) != 0) {
            continue;
        }
        const Loaded cursors = ByCursors(a, f, below);
        EXPECT_EQ(cursors.missing, expectedUnplaced);
        EXPECT_TRUE(SameBits(cursors.factorValues, reference.factorValues)) << "entriesBelow " << below;
        EXPECT_TRUE(SameBits(cursors.diagonal, reference.diagonal)) << "entriesBelow " << below;
    }
    // The recorded slots serve patterns of entries above the diagonal only.
    if (EntriesBelowDiagonal(a) == 0) {
        const Loaded slots = BySlots(a, f);
        EXPECT_EQ(slots.missing, expectedUnplaced) << "recorded slots";
        if (expectedUnplaced == 0) {
            EXPECT_TRUE(SameBits(slots.factorValues, reference.factorValues)) << "recorded slots";
            EXPECT_TRUE(SameBits(slots.diagonal, reference.diagonal)) << "recorded slots";
        }
    }
}

std::vector<int> RandomPermutation(int n, std::mt19937& random)
{
    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 1);
    std::shuffle(perm.begin(), perm.end(), random);
    return perm;
}

KernelFactor StructureOf(const UpperMatrix& pattern, const std::vector<int>& perm)
{
    const int n = pattern.n;
    return SymbolicOf(n, AdjacencyOf(pattern), perm, n * (n - 1) / 2 + 1);
}

// A random matrix of order n whose entries come in every form the input
// allows: above and below the diagonal, pairs given in both forms with
// different values, and repeats; every value different. upperOnly: every
// entry above the diagonal, so the pairs become repeats.
UpperMatrix RandomEntries(int n, int count, std::mt19937& random, bool upperOnly = false)
{
    std::vector<Entry> entries;
    std::uniform_int_distribution<int> node(1, n);
    double value = 1.0;
    for (int k = 0; k < count; ++k) {
        const int r = node(random);
        const int c = node(random);
        if (r == c) {
            continue;
        }
        entries.push_back({r, c, value++});
        if (random() % 5 == 0) {
            entries.push_back({c, r, value++});  // the same pair in the other form
        }
        if (random() % 7 == 0) {
            entries.push_back({r, c, value++});  // a repeat
        }
    }
    std::vector<double> diagonal(n);
    for (double& d : diagonal) {
        d = value++;
    }
    if (upperOnly) {
        for (Entry& e : entries) {
            e = {std::min(e.row, e.column), std::max(e.row, e.column), e.value};
        }
    }
    return MatrixFromEntries(n, entries, diagonal);
}

TEST(LoadValuesByCursors, EqualsLoadValuesOnTheComparisonMatrices)
{
    for (const NamedMatrix& m : KernelComparisonMatrices()) {
        SCOPED_TRACE(m.name);
        const KernelFactor f = MmdFactorOf(m.a, false);
        ExpectLikeLoadValues(m.a, f, 0);
    }
}

TEST(LoadValuesByCursors, EqualsLoadValuesOnEveryFormOfEntry)
{
    std::mt19937 random(20270103);
    for (int round = 0; round < 60; ++round) {
        const int n = 2 + static_cast<int>(random() % 40);
        SCOPED_TRACE("round " + std::to_string(round) + ", order " + std::to_string(n));
        const UpperMatrix a = RandomEntries(n, static_cast<int>(random() % (3 * n)), random);
        ExpectLikeLoadValues(a, StructureOf(a, RandomPermutation(n, random)), 0);
    }
}

// Upper triangles with repeats, which the recorded slots load too.
TEST(LoadValuesBySlots, EqualsLoadValuesWithRepeatedEntries)
{
    std::mt19937 random(20270104);
    for (int round = 0; round < 40; ++round) {
        const int n = 2 + static_cast<int>(random() % 40);
        SCOPED_TRACE("round " + std::to_string(round) + ", order " + std::to_string(n));
        const UpperMatrix a = RandomEntries(n, static_cast<int>(random() % (3 * n)), random, true);
        ExpectLikeLoadValues(a, StructureOf(a, RandomPermutation(n, random)), 0);
    }
}

// A matrix loaded into the structure of a smaller pattern (some entries
// find no slot), and a smaller one into the structure of the whole.
TEST(LoadValuesByCursors, CountsAndDropsWhatHasNoSlotAsTheSearchDoes)
{
    std::mt19937 random(7);
    int roundsWithUnplaced = 0;
    for (int round = 0; round < 40; ++round) {
        const int n = 3 + static_cast<int>(random() % 30);
        SCOPED_TRACE("round " + std::to_string(round) + ", order " + std::to_string(n));
        const UpperMatrix whole = RandomEntries(n, 2 * n, random);
        const UpperMatrix part = RandomEntries(n, n / 2, random);
        const std::vector<int> perm = RandomPermutation(n, random);
        const KernelFactor partStructure = StructureOf(part, perm);
        const int unplaced = UnplacedBySearch(whole, partStructure);
        roundsWithUnplaced += unplaced > 0 ? 1 : 0;
        ExpectLikeLoadValues(whole, partStructure, unplaced);
        ExpectLikeLoadValues(part, StructureOf(whole, perm), UnplacedBySearch(part, StructureOf(whole, perm)));
        const UpperMatrix upper = RandomEntries(n, 2 * n, random, true);
        const KernelFactor upperPartStructure = StructureOf(RandomEntries(n, n / 2, random, true), perm);
        ExpectLikeLoadValues(upper, upperPartStructure, UnplacedBySearch(upper, upperPartStructure));
    }
    EXPECT_GT(roundsWithUnplaced, 20);
}

// An entry in its own column's row before the diagonal has no slot.
TEST(LoadValuesByCursors, RepeatedDiagonalHasNoSlot)
{
    UpperMatrix a = MatrixFromEntries(3, {{1, 2, 5.0}, {2, 3, 6.0}}, {10.0, 20.0, 30.0});
    const KernelFactor f = StructureOf(a, {1, 2, 3});
    a.rowind.insert(a.rowind.begin() + a.colptr[1], 2);  // column 2 lists row 2 twice
    a.values.insert(a.values.begin() + a.colptr[1], 9.0);
    for (int j = 2; j <= 3; ++j) {
        ++a.colptr[j];
    }
    ExpectLikeLoadValues(a, f, 1);
}

}  // namespace
