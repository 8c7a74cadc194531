/*
 * Checks BuildAdjacency, which turns a matrix stored by columns into the neighbour lists of an
 * undirected graph. Each table row is a Case that RunCase copies into writable arrays, passes to
 * the routine and compares with the expected count, starts and list. The capacity goes in and the
 * count comes out through the same integer, and the buffers are filled with a marker first so that
 * a stray write shows up. The last test calls the routine directly because its order is too large
 * for real buffers.
 */
#include "CholeskyKernels.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Negative, so it can't be mistaken for a list start or a vertex number, both of which count from
// 1.
constexpr int kUntouched = -7;

struct Case {
    const char* what;
    int n;
    std::vector<int> colptr;  // 0-based
    // Rows count from 1 although colptr counts from 0. The last entry of a column is taken as its
    // diagonal, so it makes no edge.
    std::vector<int> rowind;
    int capacity;  // held by the adjacency count on entry; the list has two spare elements beyond it
    // Value expected on return, or -1 when the edges do not fit in the capacity.
    int count;
    // Starts count from 1, with one extra at the end: {1, 3, 5, 7} gives vertex 2 the list
    // positions 3 and 4.
    std::vector<int> adjStart;
    std::vector<int> adjList;  // the entries written
};

void RunCase(const Case& c)
{
    SCOPED_TRACE(c.what);
    int n = c.n;
    int nnz = static_cast<int>(c.rowind.size());
    std::vector<int> colptr = c.colptr;
    std::vector<int> rowind = c.rowind;
    std::vector<int> adjStart(n + 1, kUntouched);
    std::vector<int> adjList(c.capacity + 2, kUntouched);
    int adjCount = c.capacity;
    BuildAdjacency(&n, &nnz, colptr.data(), rowind.data(), &adjCount, adjStart.data(), adjList.data());

    EXPECT_EQ(adjCount, c.count);
    EXPECT_EQ(adjStart, c.adjStart);
    std::vector<int> expectedList = c.adjList;
    // Pads with the marker up to the full buffer, so the comparison also fails on a write after
    // the last entry, including the two spare elements.
    expectedList.resize(adjList.size(), kUntouched);
    EXPECT_EQ(adjList, expectedList);
    EXPECT_EQ(colptr, c.colptr);
    EXPECT_EQ(rowind, c.rowind);
}

TEST(BuildAdjacency, WorkedExamples)
{
    // Neighbours appear in storage order. With column 3 stored as 2, 1, 3, vertex 3 gets the list
    // 2, 1, while vertices 1 and 2 each get 3 appended after the neighbour from column 2.
    const Case cases[] = {
        {"order 1, diagonal only", 1, {0, 1}, {1}, 1, 0, {1, 1}, {}},
        {"diagonal of order 3", 3, {0, 1, 2, 3}, {1, 2, 3}, 1, 0, {1, 1, 1, 1}, {}},
        {"full upper triangle of order 3", 3, {0, 1, 3, 6}, {1, 1, 2, 1, 2, 3}, 7, 6, {1, 3, 5, 7},
         {2, 3, 1, 3, 1, 2}},
        {"column 3 stored as rows 2, 1, 3", 3, {0, 1, 3, 6}, {1, 1, 2, 2, 1, 3}, 7, 6, {1, 3, 5, 7},
         {2, 3, 1, 3, 2, 1}},
        {"tridiagonal of order 4", 4, {0, 1, 3, 5, 7}, {1, 1, 2, 2, 3, 3, 4}, 7, 6, {1, 2, 4, 6, 7},
         {2, 1, 3, 2, 4, 3}},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

TEST(BuildAdjacency, EntriesThatNameNoEdgeAreSkipped)
{
    // A column whose range does not fit within nnz is skipped whole, not clipped: range 1 to 5
    // with nnz 3 loses its edge (1, 2) too. With pointers 0, 3, 1, 4, column 2 is empty but column
    // 3 still reads entries 1 to 3.
    const Case cases[] = {
        {"self-loop before the diagonal", 2, {0, 1, 3}, {1, 2, 2}, 3, 0, {1, 1, 1}, {}},
        {"rows 0, 4, -5 and INT_MAX outside 1..3", 3, {0, 1, 2, 8}, {1, 2, 0, 4, 1, -5, INT_MAX, 3}, 11, 2,
         {1, 2, 2, 3}, {3, 1}},
        {"lower-triangle entry (3, 1) stored in column 1", 3, {0, 2, 3, 4}, {3, 1, 2, 3}, 3, 2, {1, 2, 2, 3},
         {3, 1}},
        {"column range past nnz", 2, {0, 1, 5}, {1, 1, 2}, 3, 0, {1, 1, 1}, {}},
        {"decreasing column pointers skip column 2", 3, {0, 3, 1, 4}, {1, 1, 2, 3}, 5, 4, {1, 2, 3, 5},
         {3, 3, 1, 2}},
        {"negative first column pointer", 2, {-2, 1, 3}, {1, 1, 2}, 3, 2, {1, 2, 3}, {2, 1}},
        {"column pointer INT_MAX", 2, {INT_MAX, 1, 3}, {1, 1, 2}, 3, 2, {1, 2, 3}, {2, 1}},
        {"column pointer INT_MIN", 2, {0, 1, INT_MIN}, {1, 1, 2}, 3, 0, {1, 1, 1}, {}},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

TEST(BuildAdjacency, RepeatedPairsGiveRepeatedNeighbours)
{
    // The structure keeps every stored entry; the symbolic phase ignores the repeats.
    const Case cases[] = {
        {"pair (1, 2) stored twice", 2, {0, 1, 4}, {1, 1, 1, 2}, 5, 4, {1, 3, 5}, {2, 2, 1, 1}},
        {"pair stored as (1, 2) and (2, 1)", 2, {0, 2, 4}, {2, 1, 1, 2}, 5, 4, {1, 3, 5}, {2, 2, 1, 1}},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

TEST(BuildAdjacency, NeverWritesPastTheCapacity)
{
    // The full triangle of order 3 needs 6 entries: 6 fits exactly, 5 and 0 do
    // not, and then the structure is left empty with the count -1.
    const Case cases[] = {
        {"capacity 6", 3, {0, 1, 3, 6}, {1, 1, 2, 1, 2, 3}, 6, 6, {1, 3, 5, 7}, {2, 3, 1, 3, 1, 2}},
        {"capacity 5", 3, {0, 1, 3, 6}, {1, 1, 2, 1, 2, 3}, 5, -1, {1, 1, 1, 1}, {}},
        {"capacity 0", 3, {0, 1, 3, 6}, {1, 1, 2, 1, 2, 3}, 0, -1, {1, 1, 1, 1}, {}},
        {"capacity 0 and no edge", 2, {0, 1, 2}, {1, 2}, 0, 0, {1, 1, 1}, {}},
    };
    for (const Case& c : cases) {
        RunCase(c);
    }
}

TEST(BuildAdjacency, OrderWithoutRoomForItsPointersIsRefusedUntouched)
{
    // adjStart would need INT_MAX + 1 entries: nothing is read or written.
    int n = INT_MAX;
    int nnz = 1;
    int colptr[2] = {0, 1};
    int rowind[1] = {1};
    int count = 7;
    // These arrays are far smaller than the order claims, so a loop over n would run off them.
    // Only count may change, from 7 to -1.
    int adjStart[2] = {5, 5};
    int adjList[1] = {5};
    BuildAdjacency(&n, &nnz, colptr, rowind, &count, adjStart, adjList);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(adjStart[0], 5);
    EXPECT_EQ(adjStart[1], 5);
    EXPECT_EQ(adjList[0], 5);
}

}  // namespace
