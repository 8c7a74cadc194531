/*
 * Runs the factorization and solve kernels stage by stage on plain vectors, so that the output of
 * one stage can be inspected or handed to another variant of the next. AdjacencyOf gives the
 * graph, SymbolicOf turns it and an ordering into a KernelFactor, LoadAndFactor fills in the
 * values and the solve helpers read the result; the arrays of a stage are sized from earlier
 * results, so the order matters. The blocked variants also need a schedule from ScheduleOf. A
 * factor's starts, subscripts and permutations count from 1 while its vectors are indexed from 0,
 * hence the many - 1 terms.
 */
#include "KernelPipeline.h"

#include "CholeskyKernels.h"
#include "FactorSchedule.h"
#include "MinimumDegree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

// Scans the whole entry list once per column, so the entries may come in any column order; within
// a column they keep the order given and duplicates stay. The diagonal goes last, as the solver's
// input format wants it.
UpperMatrix MatrixFromEntries(int n, const std::vector<Entry>& entries, const std::vector<double>& diagonal)
{
    UpperMatrix m;
    m.n = n;
    m.colptr.push_back(0);
    for (int j = 1; j <= n; ++j) {
        for (const Entry& e : entries) {
            if (e.column == j) {
                m.rowind.push_back(e.row);
                m.values.push_back(e.value);
            }
        }
        m.rowind.push_back(j);
        m.values.push_back(diagonal[j - 1]);
        m.colptr.push_back(m.Nonzeros());
    }
    return m;
}

UpperMatrix MatrixFromPairs(int n, const std::vector<std::pair<int, int>>& pairs)
{
    std::vector<Entry> entries;
    for (const auto& [row, column] : pairs) {
        entries.push_back({row, column, -1.0});
    }
    // A diagonal of n outweighs the at most n - 1 entries of -1 in a row, so the matrix is
    // positive definite as long as no pair is repeated: for n = 4, 4 against 3.
    return MatrixFromEntries(n, entries, std::vector<double>(n, static_cast<double>(n)));
}

std::vector<int> KernelFactor::Rows(int k) const
{
    const int length = columnStart[k] - columnStart[k - 1];
    std::vector<int> rows;
    for (int m = 0; m < length; ++m) {
        // Row numbers are found through subscriptStart, not columnStart, which gives only the
        // length here. With subscriptStart 5 the first row is read from subscripts[4].
        rows.push_back(subscripts[subscriptStart[k - 1] + m - 1]);
    }
    return rows;
}

std::vector<double> KernelFactor::Values(int k) const
{
    // The start of the next column ends this one, so a column without entries gives an empty
    // vector.
    return std::vector<double>(factorValues.begin() + columnStart[k - 1] - 1,
                               factorValues.begin() + columnStart[k] - 1);
}

FactorStructure KernelFactor::Structure() const
{
    return FactorStructure::Of(n, factorNonzeros, subscriptCount, perm.data(), invPerm.data(), columnStart.data(),
                               subscriptStart.data(), subscripts.data());
}

FactorValuesView KernelFactor::Values() { return FactorValuesView(factorValues.data(), diagonal.data()); }

// Shorter overload for callers that need only the status; the number of the failed column is
// dropped.
void NumericFactorize(const int* n, const int* columnStart, double* factorValues, const int* subscriptStart,
                      const int* subscripts, double* diagonal, int* columnLink, int* nextEntry, double* updateSum,
                      int* status)
{
    int failedColumn = 0;
    NumericFactorize(n, columnStart, factorValues, subscriptStart, subscripts, diagonal, columnLink, nextEntry,
                     updateSum, status, &failedColumn);
}

Adjacency AdjacencyOf(const UpperMatrix& a)
{
    const int n = a.n;
    const int nnz = a.Nonzeros();
    Adjacency adjacency;
    // An off-diagonal entry appears in the lists of both its ends, and one element is added: 7
    // entries with n = 4 give 2 * 3 + 1 = 7. The outer max keeps a positive size when nnz is below
    // n.
    adjacency.count = std::max(2 * (nnz - n) + 1, 1);
    adjacency.start.assign(n + 1, -7);
    adjacency.list.assign(adjacency.count, -7);
    BuildAdjacency(&n, &nnz, a.colptr.data(), a.rowind.data(), &adjacency.count, adjacency.start.data(),
                   adjacency.list.data());
    // The count was passed by pointer, so the list is cut to the value found there after the call;
    // a negative one gives an empty list.
    adjacency.list.resize(std::max(adjacency.count, 0));
    return adjacency;
}

KernelFactor SymbolicOf(int n, const Adjacency& adjacency, const std::vector<int>& perm, int capacity)
{
    KernelFactor f;
    f.n = n;
    f.perm = perm;
    f.invPerm = InversePermutation(perm);
    f.columnStart.assign(n + 1, -7);
    f.subscriptStart.assign(n + 1, -7);
    // The extra element means that even a capacity of 0 comes with storage. Filling with -7
    // instead of 0 keeps a kernel from getting by on memory that happens to be zeroed.
    f.subscripts.assign(std::max(capacity, 0) + 1, -7);
    f.subscriptCount = capacity;
    f.factorNonzeros = -7;
    // Padding a copy leaves the caller's adjacency as it was.
    Adjacency input = adjacency;
    if (input.list.empty()) {
        input.list.push_back(-7);  // the solver always provides at least one element
    }
    std::vector<int> reachLink(n, -7), mergeLink(n, -7), marker(n, -7);
    SymbolicFactorize(&f.n, input.start.data(), input.list.data(), f.perm.data(), f.invPerm.data(),
                      f.columnStart.data(), &f.factorNonzeros, f.subscriptStart.data(), f.subscripts.data(),
                      &f.subscriptCount, reachLink.data(), mergeLink.data(), marker.data(), &f.symbolicStatus);
    return f;
}

void LoadAndFactor(const UpperMatrix& a, KernelFactor& f, bool factorNumerically)
{
    UpperMatrix input = a;
    // LoadValues gets column pointers that count from 1, so {0, 1, 3} becomes {1, 2, 4}, in the
    // copy only.
    for (int& p : input.colptr) {
        ++p;
    }
    // The length comes from the symbolic stage, so this may run only after symbolicStatus 0. The
    // placeholder -7 in factorNonzeros would turn into a huge unsigned size.
    f.factorValues.assign(f.factorNonzeros + 1, -7.0);
    f.diagonal.assign(f.n, -7.0);
    LoadValues(&f.n, &f.factorNonzeros, input.colptr.data(), input.rowind.data(), input.values.data(),
               f.invPerm.data(), f.columnStart.data(), f.subscriptStart.data(), f.subscripts.data(),
               f.factorValues.data(), f.diagonal.data(), &f.loadStatus);
    // Stopping here leaves loaded but unfactored values in f, which is the state the blocked
    // variants start from.
    if (!factorNumerically || f.loadStatus != 0) {
        return;
    }
    std::vector<int> columnLink(f.n, -7), nextEntry(f.n, -7);
    std::vector<double> updateSum(f.n, -7.0);
    f.numericStatus = 0;
    NumericFactorize(&f.n, f.columnStart.data(), f.factorValues.data(), f.subscriptStart.data(), f.subscripts.data(),
                     f.diagonal.data(), columnLink.data(), nextEntry.data(), updateSum.data(), &f.numericStatus);
}

KernelFactor FactorWithKernels(const UpperMatrix& a, const std::vector<int>& perm)
{
    // The capacity covers a completely full factor, with n * (n - 1) / 2 entries below the
    // diagonal, plus one: 7 for n = 4.
    KernelFactor f = SymbolicOf(a.n, AdjacencyOf(a), perm, a.n * (a.n - 1) / 2 + 1);
    if (f.symbolicStatus == 0) {
        LoadAndFactor(a, f);
    }
    return f;
}

KernelSchedule ScheduleOf(const KernelFactor& factor, int scratchInts)
{
    KernelSchedule s;
    const int n = factor.n;
    if (scratchInts < 0) {
        // The default relies on factorValues being allocated, so LoadAndFactor comes first. With 5
        // off-diagonal entries and n = 4 it is 2 * 6 + 8 = 20.
        scratchInts = 2 * static_cast<int>(factor.factorValues.size()) + 2 * n;
    }
    std::vector<int> head(n, -7), records(static_cast<std::size_t>(n) * NodeRecordInts, -7);
    std::vector<int> scratch(std::max(scratchInts, 1), -7);
    const ScheduleWalkWork work{head.data(), records.data(), scratch.data(), scratchInts};
    ScheduleStorage sizes;
    sizes.listLength = s.listLength;
    sizes.columnSlots = s.columnSlots;
    s.status = StageFactorSchedule(factor.Structure(), work, sizes);
    s.listLength = sizes.listLength;
    s.columnSlots = sizes.columnSlots;
    // Status 1 ends without a schedule, and the three arrays stay empty. Status 0 copies what the
    // staging left in the work arrays; otherwise FillFactorSchedule writes the schedule from the
    // structure.
    if (s.status == 1) {
        return s;
    }
    // Sized exactly (one element at least, as an allocation group gives).
    s.runStart.assign(n + 1, -7);
    s.runList.assign(std::max(s.listLength, 1), -7);
    s.runColumns.assign(std::max(s.columnSlots, 1), -7);
    // Taken only now because Storage hands out raw pointers, and the assigns above may move the
    // vectors' memory.
    const ScheduleStorage schedule = s.Storage();
    if (s.status == 0) {
        CopyStagedSchedule(n, work, schedule);
        return s;
    }
    FillFactorSchedule(factor.Structure(), work, schedule);
    return s;
}

// The result points into this object's vectors and owns nothing, so it is good only while they
// live and are not resized.
ScheduleStorage KernelSchedule::Storage()
{
    ScheduleStorage s;
    s.listLength = listLength;
    s.columnSlots = columnSlots;
    s.runStart = runStart.data();
    s.runList = runList.data();
    s.runColumns = runColumns.data();
    return s;
}

ScheduleView KernelSchedule::View() const
{
    ScheduleView view;
    view.listLength = listLength;
    view.columnSlots = columnSlots;
    view.runStart = OneBased<const int>(runStart.data());
    view.runList = OneBased<const int>(runList.data());
    view.runColumns = OneBased<const int>(runColumns.data());
    return view;
}

// Factors f in place, so f must hold freshly loaded values, as LoadAndFactor leaves them with
// factorNumerically false. Returns the failed column, or 0 for success, and reduces that to 1 or 0
// in numericStatus. Only wideVectors == 1 asks for wide vectors; the final null argument means no
// packing.
int FactorBlocked(KernelFactor& f, const KernelSchedule& schedule, int panelFrom, int wideVectors)
{
    std::vector<double> updateSum(f.n, -7.0), multiplier(f.n, -7.0);
    std::vector<int> nextEntry(f.n, -7), offset(f.n, -7), cursor(f.n, -7);
    const int failedColumn = NumericFactorizeBlocked(
        f.Structure(), f.Values(), schedule.View(), panelFrom, wideVectors == 1,
        {nextEntry.data(), updateSum.data(), multiplier.data(), offset.data(), cursor.data()}, nullptr);
    f.numericStatus = failedColumn != 0 ? 1 : 0;
    return failedColumn;
}

int FactorBlockedPacked(KernelFactor& f, const KernelSchedule& schedule, int panelFrom, int targets, int minTargets,
                        int vectors)
{
    const int n = f.n;
    const ScheduleView view = schedule.View();
    // The sizes have to be known first, since the line, run and entry arrays below take their
    // lengths from them.
    const PackedChainSizes sizes = SizePackedChains(f.Structure(), view, targets, LLONG_MAX, 0);
    std::vector<double> updateSum(n, -7.0), multiplier(n, -7.0);
    std::vector<int> nextEntry(n, -7), offset(n, -7), cursor(n, -7);
    // Unlike the scratch filled with -7, firstPosition, singleLine and slotUsed hold marks with a
    // defined resting value, -1 or 0. The kernel must find them so and put them back, which the
    // checks at the end verify.
    std::vector<int> laneOf(n, -7), firstPosition(n, -1), singleLine(n, -1);
    std::vector<unsigned char> slotUsed(schedule.columnSlots + 1, 0);
    const int lines = sizes.lineCapacity;
    const int runs = sizes.runCapacity;
    std::vector<int> lineColumn(lines, -7), lineCursor(lines, -7), lineNext(lines, -7);
    // Multiplying in std::size_t keeps the product of blocks and lines from overflowing an int.
    std::vector<int> lineBlock(PackedPassBlocks * static_cast<std::size_t>(lines), -7),
        filledLines(PackedPassBlocks * static_cast<std::size_t>(lines), -7), filledCount(PackedPassBlocks, -7);
    std::vector<double> packed(PackedPassBlocks * static_cast<std::size_t>(lines) * PackedBlockRows, -7.0);
    std::vector<int> entryPosition(sizes.entryCapacity, -7);
    std::vector<double> entryMultiplier(sizes.entryCapacity, -7.0);
    std::vector<int> runBegin(runs + 1, -7), runLine(runs, -7), runStep(runs, -7), rangeLow(runs, -7),
        rangeHigh(runs, -7), rangeLine(runs, -7);
    std::vector<int> intervalLow(runs, -7), intervalHigh(runs, -7), intervalOrder(runs, -7);
    std::vector<int> targetRun(targets + 1, -7), targetLines(targets, -7);
    std::vector<double> reciprocal(targets, -7.0);
    std::vector<int> bucketHead(n / PackedBlockRows + 2, -7);
    // The values are matched to the members by position alone. Many neighbours have the same
    // pointer type, so two swapped arguments would still compile and send the kernel to the wrong
    // array.
    const ChainPacking packing{minTargets,
                               0,
                               vectors,
                               {nextEntry.data(), laneOf.data(), firstPosition.data(), singleLine.data(),
                                slotUsed.data(), sizes.targetCapacity, sizes.entryCapacity, sizes.runCapacity,
                                sizes.lineCapacity, lineColumn.data(), lineBlock.data(), lineCursor.data(),
                                lineNext.data(), filledLines.data(), filledCount.data(), packed.data(), entryPosition.data(),
                                entryMultiplier.data(), runBegin.data(), runLine.data(), runStep.data(),
                                rangeLow.data(), rangeHigh.data(), rangeLine.data(), intervalLow.data(), intervalHigh.data(),
                                intervalOrder.data(),
                                targetRun.data(), targetLines.data(), reciprocal.data(), bucketHead.data()}};
    const int failedColumn = NumericFactorizeBlocked(
        f.Structure(), f.Values(), view, panelFrom, vectors >= 1 && e_widevectors() == 1,
        {nextEntry.data(), updateSum.data(), multiplier.data(), offset.data(), cursor.data()}, &packing);
    f.numericStatus = failedColumn != 0 ? 1 : 0;
    // These checks hold after a failed column as well, so an early exit must clear its marks too.
    // Being EXPECT rather than ASSERT, they record a failure and still let the function return its
    // result.
    EXPECT_EQ(std::count(firstPosition.begin(), firstPosition.end(), -1), n) << "marks left behind";
    EXPECT_EQ(std::count(singleLine.begin(), singleLine.end(), -1), n) << "marks left behind";
    EXPECT_EQ(std::count(slotUsed.begin(), slotUsed.end(), 0), static_cast<long>(slotUsed.size()))
        << "marks left behind";
    return failedColumn;
}

std::vector<int> WideVectorChoices()
{
    // The choice 1 is offered only where e_widevectors() reports 1, so tests looping over the list
    // skip what cannot run.
    return e_widevectors() == 1 ? std::vector<int>{0, 1} : std::vector<int>{0};
}

std::vector<int> SolveVectorChoices()
{
    std::vector<int> choices;
    // The upper bound is included: a result of 2 gives {0, 1, 2}, and 0 gives just {0}.
    for (int wide = 0; wide <= InterleavedSolveVectors(); ++wide) {
        choices.push_back(wide);
    }
    return choices;
}

std::vector<int> MmdOrderingOf(int n, const Adjacency& adjacency, int& subscriptEstimate)
{
    // mmd gets writable pointers, so it works on copies and the adjacency can be used again for
    // SymbolicOf. The added 0 gives the list an element even for a matrix without off-diagonal
    // entries.
    std::vector<int> start = adjacency.start, list = adjacency.list;
    list.push_back(0);
    std::vector<int> perm(n), invPerm(n), w1(n), w2(n), w3(n), w4(n);
    mmd(n, start.data(), list.data(), invPerm.data(), perm.data(), 0, w1.data(), w2.data(), w3.data(), w4.data(),
        2000000000, &subscriptEstimate);
    return perm;
}

KernelFactor MmdFactorOf(const UpperMatrix& a, bool factorNumerically)
{
    const Adjacency adjacency = AdjacencyOf(a);
    int estimate = 0;
    const std::vector<int> perm = MmdOrderingOf(a.n, adjacency, estimate);
    // The subscript capacity is the estimate set by mmd, not the full triangle that
    // FactorWithKernels allows.
    KernelFactor f = SymbolicOf(a.n, adjacency, perm, estimate);
    if (f.symbolicStatus == 0) {
        LoadAndFactor(a, f, factorNumerically);
    }
    return f;
}

// Overwrites block with the solutions. The kernel is given neither perm nor invPerm, so the
// vectors must already be in the factor's elimination order.
void SolveWithKernels(const KernelFactor& factor, std::vector<double>& block, int rhsCount)
{
    const KernelFactor& f = factor;
    SolveFactored(&f.n, &rhsCount, f.columnStart.data(), f.factorValues.data(), f.subscriptStart.data(),
                  f.subscripts.data(), f.diagonal.data(), block.data());
}

void SolveInterleavedWithKernels(const KernelFactor& factor, std::vector<double>& block, int rhsCount,
                                 int wideVectors, bool orderedBackward)
{
    // The order is kept in a local so that it outlives the solve. Without one, a null pointer is
    // passed explicitly, because data() of an empty vector need not be null.
    const std::vector<int> order = orderedBackward ? BackwardOrderOf(factor) : std::vector<int>();
    const ConstFactorValuesView values(factor.factorValues.data(), factor.diagonal.data());
    SolveFactoredInterleaved(factor.Structure(), values, rhsCount, wideVectors,
                             orderedBackward ? order.data() : nullptr, block.data());
}

std::vector<int> BackwardOrderOf(const KernelFactor& factor)
{
    const int n = factor.n;
    std::vector<int> order(n, -7), childHead(n, -7), nextChild(n, -7);
    OrderBackwardColumns(factor.Structure(), order.data(), {childHead.data(), nextChild.data()});
    return order;
}

std::vector<double> Interleaved(const std::vector<double>& block, int n, int rhsCount)
{
    std::vector<double> sideBySide(block.size());
    for (int r = 0; r < rhsCount; ++r) {
        for (int i = 0; i < n; ++i) {
            // With n = 3 and two vectors, {a1, a2, a3, b1, b2, b3} becomes {a1, b1, a2, b2, a3,
            // b3}: b1 moves from index 3 to index 1.
            sideBySide[static_cast<std::size_t>(i) * rhsCount + r] = block[static_cast<std::size_t>(r) * n + i];
        }
    }
    return sideBySide;
}

// Undoes Interleaved when given the same n and rhsCount: index 1 goes back to index 3 in the
// example there.
std::vector<double> Deinterleaved(const std::vector<double>& block, int n, int rhsCount)
{
    std::vector<double> oneAfterAnother(block.size());
    for (int r = 0; r < rhsCount; ++r) {
        for (int i = 0; i < n; ++i) {
            oneAfterAnother[static_cast<std::size_t>(r) * n + i] = block[static_cast<std::size_t>(i) * rhsCount + r];
        }
    }
    return oneAfterAnother;
}

std::vector<int> InversePermutation(const std::vector<int>& perm)
{
    std::vector<int> inverse(perm.size(), 0);
    for (std::size_t k = 0; k < perm.size(); ++k) {
        // For perm {3, 1, 2} this gives {2, 3, 1}. Each number 1..n must occur exactly once: a
        // repeated one would leave a 0 elsewhere, and one out of range would write outside the
        // vector.
        inverse[perm[k] - 1] = static_cast<int>(k) + 1;
    }
    return inverse;
}

std::vector<int> IdentityPermutation(int n)
{
    std::vector<int> perm(n);
    for (int k = 0; k < n; ++k) {
        perm[k] = k + 1;
    }
    return perm;
}
