#include "CholeskyKernels.h"
#include "BundledMatrices.h"
#include "KernelPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kStale = 99.0;  // what factorValues and diagonal hold before the call

// A matrix (colptr already shifted to 1-based positions) loaded into a given structure.
struct Structure {
    // Positions are 1-based: column j owns the slots columnStart[j-1] to columnStart[j] - 1, and
    // their rows stand in subscripts from subscriptStart[j-1] on. Columns may share subscripts: in
    // kFull3 column 1 reads rows 2, 3 and column 2 reads row 3 from the same list.
    std::vector<int> columnStart;
    std::vector<int> subscriptStart;
    std::vector<int> subscripts;
    int factorNonzeros;
};

struct Case {
    const char* what;
    int n;
    std::vector<int> colptr;
    std::vector<int> rowind;
    std::vector<double> values;
    // Element i - 1 is the new position of row and column i: {2, 3, 1} turns the diagonal 4, 5, 6
    // into 6, 4, 5.
    std::vector<int> invPerm;
    Structure structure;
    int status;
    std::vector<double> factorValues;  // factorNonzeros + 1 elements, the last spare
    std::vector<double> diagonal;
};

// Scratch for LoadValuesByColumn: entryStart, entryRow, entrySource, slotOf,
// sized as the solver sizes them (at least one element), filled with junk.
struct LoadScratch {
    std::vector<int> entryStart, entryRow, entrySource, slotOf;
    LoadScratch(int n, int storedEntries)
        : entryStart(n + 1, -7), entryRow(std::max(storedEntries, 1), -7), entrySource(std::max(storedEntries, 1), -7),
          slotOf(std::max(n, 1), -7)
    {
    }
};

// LoadValues, or with byColumn LoadValuesByColumn, on copies of the inputs.
void Load(bool byColumn, int n, Structure& s, std::vector<int>& colptr, std::vector<int>& rowind,
          std::vector<double>& values, std::vector<int>& invPerm, std::vector<double>& factorValues,
          std::vector<double>& diagonal, int& status)
{
    if (!byColumn) {
        LoadValues(&n, &s.factorNonzeros, colptr.data(), rowind.data(), values.data(), invPerm.data(),
                   s.columnStart.data(), s.subscriptStart.data(), s.subscripts.data(), factorValues.data(),
                   diagonal.data(), &status);
        return;
    }
    // One int per stored entry; a broken last column pointer gives none.
    const long long storedEntries = n >= 1 ? colptr[n] - 1LL : 0;
    LoadScratch w(n, static_cast<int>(std::max<long long>(storedEntries, 0)));
    // LoadValuesByColumn takes the column pointers as the caller gives them,
    // counted from 0; INT_MIN stays as broken as it was.
    std::vector<int> zeroBased(colptr.size());
    for (std::size_t j = 0; j < colptr.size(); ++j) {
        zeroBased[j] = static_cast<int>(std::max<long long>(colptr[j] - 1LL, INT_MIN));
    }
    const FactorStructure structure = FactorStructure::Of(n, s.factorNonzeros, 0, nullptr, invPerm.data(),
                                                          s.columnStart.data(), s.subscriptStart.data(),
                                                          s.subscripts.data());
    const UpperTriangle a{n, zeroBased.data(), rowind.data(), values.data()};
    status = LoadValuesByColumn(a, structure, FactorValuesView(factorValues.data(), diagonal.data()),
                                {w.entryStart.data(), w.entryRow.data(), w.entrySource.data(),
                                 static_cast<long long>(w.entryRow.size()), w.slotOf.data()});
}

// Every case holds for both loads: the search per entry and the filing by column.
void RunCase(const Case& c)
{
    SCOPED_TRACE(c.what);
    for (bool byColumn : {false, true}) {
        SCOPED_TRACE(byColumn ? "LoadValuesByColumn" : "LoadValues");
        int n = c.n;
        Structure s = c.structure;
        std::vector<int> colptr = c.colptr, rowind = c.rowind, invPerm = c.invPerm;
        std::vector<double> values = c.values;
        std::vector<double> factorValues(s.factorNonzeros + 1, kStale), diagonal(n, kStale);
        int status = 5;
        Load(byColumn, n, s, colptr, rowind, values, invPerm, factorValues, diagonal, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(factorValues, c.factorValues);
        EXPECT_EQ(diagonal, c.diagonal);
        EXPECT_EQ(colptr, c.colptr);
        EXPECT_EQ(rowind, c.rowind);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(invPerm, c.invPerm);
    }
}

// Value 10 i + j for A(i, j) makes every slot name its origin.
const Structure kFull3 = {{1, 3, 4, 4}, {1, 2, 2, 2}, {2, 3}, 3};
const Structure kPair12 = {{1, 2, 2}, {1, 1, 1}, {2}, 1};
const Structure kDiagonal2 = {{1, 1, 1}, {0, 0, 0}, {0}, 0};
const Structure kDiagonal3 = {{1, 1, 1, 1}, {0, 0, 0, 0}, {0}, 0};
// (1,3) (2,3) (2,4) under the identity: column 3 has the fill-in row 4.
const Structure kFill4 = {{1, 2, 4, 5, 5}, {1, 1, 2, 2, 2}, {3, 4}, 4};
constexpr double S = kStale;

TEST(LoadValues, WorkedExamples)
{
    // In the first case A(2,3) = 23 becomes the pair (2,1) under {3, 2, 1} and lands in slot 1,
    // column 1 row 2; 13 becomes (3,1) in slot 2 and 12 becomes (3,2) in slot 3.
    const Case cases[] = {
        {"full order 3 under the reversing ordering", 3, {1, 2, 4, 7}, {1, 1, 2, 1, 2, 3}, {11, 12, 22, 13, 23, 33},
         {3, 2, 1}, kFull3, 0, {23, 13, 12, S}, {33, 22, 11}},
        {"the same with column 3 stored as rows 2, 1, 3", 3, {1, 2, 4, 7}, {1, 1, 2, 2, 1, 3},
         {11, 12, 22, 23, 13, 33}, {3, 2, 1}, kFull3, 0, {23, 13, 12, S}, {33, 22, 11}},
        {"diagonal matrix: only the diagonal is written", 3, {1, 2, 3, 4}, {1, 2, 3}, {4, 5, 6}, {2, 3, 1},
         kDiagonal3, 0, {S}, {6, 4, 5}},
        {"fill-in slot becomes 0.0", 4, {1, 2, 3, 6, 8}, {1, 2, 1, 2, 3, 2, 4}, {11, 22, 13, 23, 33, 24, 44},
         {1, 2, 3, 4}, kFill4, 0, {13, 23, 24, 0.0, S}, {11, 22, 33, 44}},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

// (1,2) and (2,1) name one slot of the symmetric matrix. The values 7 and then 3 leave 3, not
// their sum, and the status stays 0.
TEST(LoadValues, RepeatedPairsLandInOneSlotAndTheLaterWins)
{
    const Case cases[] = {
        {"(1,2) stored twice", 2, {1, 2, 5}, {1, 1, 1, 2}, {10, 7, 3, 20}, {1, 2}, kPair12, 0, {3, S}, {10, 20}},
        {"(2,1) in column 1, then (1,2) in column 2", 2, {1, 3, 5}, {2, 1, 1, 2}, {7, 10, 3, 20}, {1, 2}, kPair12,
         0, {3, S}, {10, 20}},
        {"(2,1) then (1,2) under the reversing ordering", 2, {1, 3, 5}, {2, 1, 1, 2}, {7, 10, 3, 20},
         {2, 1}, kPair12, 0, {3, S}, {20, 10}},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

// A column with unusable pointers is skipped whole: {1, 5, 3} ends column 1 at position 4 although
// the last pointer admits two entries, so its diagonal keeps S while the unfilled factor slot is
// still cleared to 0.0.
TEST(LoadValues, EntriesWithoutASlotAreDroppedAndFlagged)
{
    // Everything that can be placed is still loaded.
    const Case cases[] = {
        {"row equal to its column before the diagonal", 2, {1, 2, 5}, {1, 2, 1, 2}, {10, 7, 3, 20}, {1, 2},
         kPair12, -1, {3, S}, {10, 20}},
        {"pair missing from the structure", 2, {1, 2, 4}, {1, 1, 2}, {10, 3, 20}, {1, 2}, kDiagonal2, -1, {S},
         {10, 20}},
        {"rows 0 and 3 outside 1..2", 2, {1, 2, 6}, {1, 0, 3, 1, 2}, {10, 7, 8, 3, 20}, {1, 2}, kPair12, -1,
         {3, S}, {10, 20}},
        {"invPerm value 7 for a row", 2, {1, 2, 4}, {1, 1, 2}, {10, 3, 20}, {7, 2}, kPair12, -1, {0.0, S},
         {S, 20}},
        {"invPerm value 0 for a column", 2, {1, 2, 4}, {1, 1, 2}, {10, 3, 20}, {1, 0}, kPair12, -1, {0.0, S},
         {10, S}},
        {"empty column 2", 3, {1, 2, 2, 3}, {1, 3}, {10, 30}, {1, 2, 3}, kDiagonal3, -1, {S}, {10, S, 30}},
        {"column pointers starting at 0", 2, {0, 2, 4}, {1, 1, 2}, {10, 3, 20}, {1, 2}, kPair12, -1, {3, S},
         {S, 20}},
        {"decreasing column pointers", 2, {1, 3, 2}, {1, 1, 2}, {10, 3, 20}, {1, 2}, kPair12, -1, {0.0, S},
         {S, S}},
        {"column past the last stored entry", 2, {1, 5, 3}, {1, 1}, {10, 20}, {1, 2}, kPair12, -1, {0.0, S},
         {S, S}},
        {"column pointer INT_MIN", 2, {1, 2, INT_MIN}, {1, 1}, {10, 20}, {1, 2}, kPair12, -1, {0.0, S}, {S, S}},
        {"column pointer INT_MAX", 2, {INT_MAX, 2, 3}, {1, 2}, {10, 20}, {1, 2}, kPair12, -1, {0.0, S}, {S, 20}},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

// On real structures under the minimum degree ordering, where a column takes
// its entries from both triangles of the input, the filing by column writes
// the same bytes as the search per entry, over values that held junk before.
TEST(LoadValuesByColumn, EqualsLoadValuesOnBundledMatricesAndGrids)
{
    for (const NamedMatrix& p : KernelComparisonMatrices()) {
        SCOPED_TRACE(p.name);
        const KernelFactor reference = MmdFactorOf(p.a, false);
        ASSERT_EQ(reference.symbolicStatus, 0);
        ASSERT_EQ(reference.loadStatus, 0);
        UpperMatrix input = p.a;
        for (int& q : input.colptr) {
            ++q;
        }
        Structure s{reference.columnStart, reference.subscriptStart, reference.subscripts, reference.factorNonzeros};
        std::vector<int> invPerm = reference.invPerm;
        std::vector<double> filedValues(reference.factorValues.size(), 3.0), filedDiagonal(reference.n, 3.0);
        int filedStatus = 5;
        Load(true, reference.n, s, input.colptr, input.rowind, input.values, invPerm, filedValues, filedDiagonal,
             filedStatus);
        EXPECT_EQ(filedStatus, 0);
        // The spare last element is no slot: each keeps its own.
        EXPECT_EQ(std::memcmp(filedValues.data(), reference.factorValues.data(),
                              sizeof(double) * reference.factorNonzeros),
                  0);
        EXPECT_EQ(std::memcmp(filedDiagonal.data(), reference.diagonal.data(), sizeof(double) * reference.n), 0);
    }
}

}  // namespace
