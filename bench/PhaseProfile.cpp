/*
 * Times the phases of a sparse Cholesky factorization one after another, checks the chosen numeric
 * kernel against a reference kernel, and estimates peak memory from array sizes. One Pipeline
 * carries the results forward: ordering fills the graph and permutations, the symbolic phase turns
 * them into the factor's structure, and the schedule and both numeric runs read that structure.
 * The phases must therefore run in that order. Values are reloaded before every numeric run, while
 * the structure is shared. The byte counts at the end mirror the allocations made by the helpers,
 * so a change to a work array needs a matching change there.
 */
#include "PhaseProfile.h"

#include "CholeskyKernels.h"
#include "FactorSchedule.h"
#include "KernelPolicy.h"
#include "SparseBlas.h"
#include "MinimumDegree.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

double Now()
{
    // steady_clock never goes backwards, so differences between two readings are valid durations
    // even if the system time is adjusted.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The structure and loaded values of one factorization, held in vectors.
struct Pipeline {
    int n = 0;
    int adjacencyCount = 0;
    // Set by the ordering; it both sizes subscripts and is passed to the symbolic phase as that
    // array's capacity.
    int subscriptEstimate = 0;
    int factorNonzeros = 0;
    int subscriptCount = 0;
    std::vector<int> adjStart, adjList, perm, invPerm, columnStart, subscriptStart, subscripts;
    // Holds pointers into the three vectors below once Schedule has run, so a copied Pipeline
    // would still point at the source's arrays.
    ScheduleStorage schedule;
    std::vector<int> runStart, runList, runColumns;

    // The view holds raw pointers into the vectors, so take a fresh one after any phase that
    // reassigns them.
    FactorStructure View() const
    {
        return FactorStructure::Of(n, factorNonzeros, subscriptCount, perm.data(), invPerm.data(), columnStart.data(),
                                   subscriptStart.data(), subscripts.data());
    }
};

int StagingInts(const Pipeline& p)
{
    // Counts two ints for each double of the factor's values (factorNonzeros + 1) and diagonal
    // (n). With 10 nonzeros and n = 4 that is 22 + 8 = 30 ints. The arithmetic is done in long
    // long and capped at INT_MAX, because the capacity is passed on as an int.
    return static_cast<int>(std::min<long long>(2 * (p.factorNonzeros + 1LL) + 2LL * p.n, INT_MAX));
}

void Order(const BenchMatrix& a, Pipeline& p)
{
    p.n = a.n;
    int nnz = a.Nonzeros();
    // Each off-diagonal entry of the stored triangle appears in the lists of both its row and its
    // column, plus one extra slot. With n = 3 and 5 entries, all three diagonals included, this
    // gives 2 * 2 + 1 = 5.
    p.adjacencyCount = 2 * (nnz - a.n) + 1;
    p.adjStart.assign(a.n + 1, 0);
    p.adjList.assign(p.adjacencyCount, 0);
    BuildAdjacency(&p.n, &nnz, a.colptr.data(), a.rowind.data(), &p.adjacencyCount, p.adjStart.data(),
                   p.adjList.data());
    // The ordering works on copies, since it takes its graph through writable pointers and
    // Structure still needs the original lists.
    std::vector<int> startCopy = p.adjStart, listCopy(p.adjList.begin(), p.adjList.begin() + p.adjacencyCount + 1);
    std::vector<int> w1(a.n), w2(a.n), w3(a.n), w4(a.n);
    p.perm.assign(a.n, 0);
    p.invPerm.assign(a.n, 0);
    // The inverse permutation comes before the permutation in this argument list; swapping them
    // would compile without complaint.
    mmd(a.n, startCopy.data(), listCopy.data(), p.invPerm.data(), p.perm.data(), 0, w1.data(), w2.data(), w3.data(),
        w4.data(), 2000000000, &p.subscriptEstimate);
}

void Structure(Pipeline& p)
{
    p.columnStart.assign(p.n + 1, 0);
    p.subscriptStart.assign(p.n + 1, 0);
    p.subscripts.assign(p.subscriptEstimate + 1, 0);
    std::vector<int> reach(p.n), merge(p.n), marker(p.n), listedIn(p.n);
    const OrderedGraph graph{p.n, OneBased<const int>(p.adjStart.data()), OneBased<const int>(p.adjList.data()),
                             OneBased<const int>(p.perm.data()), OneBased<const int>(p.invPerm.data())};
    SymbolicFactorizeByMerging(graph, {p.columnStart.data(), p.subscriptStart.data(), p.subscripts.data(),
                                       p.subscriptEstimate},
                               {reach.data(), merge.data(), marker.data(), listedIn.data()}, p.factorNonzeros,
                               p.subscriptCount);
}

// As the solver records it: one walk staged in scratch the size of the
// factor's values and diagonal, copied into exact arrays; a second, filling
// walk only when the scratch is too short.
void Schedule(Pipeline& p)
{
    // The cast makes the product a size_t, so it can't overflow int for large n.
    std::vector<int> head(p.n), records(static_cast<std::size_t>(p.n) * NodeRecordInts);
    const int capacity = StagingInts(p);
    // Left uninitialised, as the manager's memory is: only what the walk writes is touched.
    const std::unique_ptr<int[]> scratch(new int[capacity]);
    const ScheduleWalkWork work{head.data(), records.data(), scratch.get(), capacity};
    const int status = StageFactorSchedule(p.View(), work, p.schedule);
    // Sized only after staging, because listLength and columnSlots are read from the schedule that
    // the walk has just updated. The minimum of one element keeps data() usable when a count is
    // zero.
    p.runStart.assign(p.n + 1, 0);
    p.runList.assign(std::max(p.schedule.listLength, 1), 0);
    p.runColumns.assign(std::max(p.schedule.columnSlots, 1), 0);
    p.schedule.runStart = p.runStart.data();
    p.schedule.runList = p.runList.data();
    p.schedule.runColumns = p.runColumns.data();
    if (status == 0) {
        // Must happen before returning: the staged entries live in scratch, which is freed at the
        // end of this function.
        CopyStagedSchedule(p.n, work, p.schedule);
        return;
    }
    FillFactorSchedule(p.View(), work, p.schedule);
}

// Loads the values of a into factorValues and diagonal, as the solver does:
// by column or by searching each entry's slot.
void Load(const BenchMatrix& a, const KernelChoice& choice, Pipeline& p, std::vector<double>& factorValues,
          std::vector<double>& diagonal)
{
    // Every load starts from zeros, because the numeric kernels overwrite these arrays in place
    // and the previous repeat left a finished factor there.
    factorValues.assign(p.factorNonzeros + 1, 0.0);
    diagonal.assign(p.n, 0.0);
    if (!LoadByColumnWanted(choice, p.n, a.Nonzeros())) {
        // This loader gets column pointers counted from one, so they are shifted in a copy and the
        // const matrix stays untouched: 0, 2, 5 becomes 1, 3, 6.
        std::vector<int> colptr = a.colptr;
        for (int& c : colptr) {
            ++c;
        }
        int status = 0;
        LoadValues(&p.n, &p.factorNonzeros, colptr.data(), a.rowind.data(), a.values.data(), p.invPerm.data(),
                   p.columnStart.data(), p.subscriptStart.data(), p.subscripts.data(), factorValues.data(),
                   diagonal.data(), &status);
        return;
    }
    std::vector<int> entryStart(p.n + 1), entryRow(a.Nonzeros()), entrySource(a.Nonzeros()), slotOf(p.n);
    const UpperTriangle matrix{a.n, a.colptr.data(), a.rowind.data(), a.values.data()};
    LoadValuesByColumn(matrix, p.View(), FactorValuesView(factorValues.data(), diagonal.data()),
                       {entryStart.data(), entryRow.data(), entrySource.data(), a.Nonzeros(), slotOf.data()});
}

// Keeps the minimum, since interruptions only lengthen a run. With repeats below one, phase never
// runs and 1e300 is returned; callers rely on at least one run for the data it leaves behind.
template <class Phase>
double BestOf(int repeats, Phase phase)
{
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const double start = Now();
        phase();
        best = std::min(best, Now() - start);
    }
    return best;
}

}  // namespace

PhaseProfile ProfilePhases(const BenchMatrix& a, int repeats, const KernelChoice& choice)
{
    PhaseProfile profile;
    Pipeline p;
    profile.orderingSeconds = BestOf(repeats, [&] { Order(a, p); });
    profile.symbolicSeconds = BestOf(repeats, [&] { Structure(p); });
    // The schedule and the numeric kernel the solver would choose.
    const bool scheduleKept = ScheduleWanted(choice, p.View());
    if (scheduleKept) {
        profile.scheduleSeconds = BestOf(repeats, [&] { Schedule(p); });
    }

    const int n = p.n;
    std::vector<double> blockedValues, blockedDiagonal, referenceValues, referenceDiagonal;
    // Allocated once outside the timed lambdas, and shared by the chosen and the reference kernel.
    std::vector<double> updateSum(n), multiplier(n);
    std::vector<int> offset(n), cursor(n), columnLink(n), nextEntry(n);
    const bool wideVectors = NumericOnWideVectors(choice, e_widevectors());
    int blockedStatus = 0, referenceStatus = 0, failedColumn = 0;
    profile.numericSeconds = BestOf(repeats, [&] {
        Load(a, choice, p, blockedValues, blockedDiagonal);
        blockedStatus = 0;
        // With neither a schedule nor the grouped walk wanted, the chosen kernel is the list walk
        // itself, so the later comparison sets it against a second run of the same code.
        if (!scheduleKept && !GroupedWalkWanted(choice, p.View())) {
            NumericFactorize(&p.n, p.columnStart.data(), blockedValues.data(), p.subscriptStart.data(),
                             p.subscripts.data(), blockedDiagonal.data(), columnLink.data(), nextEntry.data(),
                             updateSum.data(), &blockedStatus, &failedColumn);
            return;
        }
        const FactorValuesView values(blockedValues.data(), blockedDiagonal.data());
        if (!scheduleKept) {
            failedColumn = NumericFactorizeGrouped(p.View(), values, wideVectors,
                                                   {columnLink.data(), nextEntry.data(), updateSum.data()});
        } else {
            failedColumn = NumericFactorizeBlocked(
                p.View(), values, p.schedule.View(), choice.panelFrom, wideVectors,
                {nextEntry.data(), updateSum.data(), multiplier.data(), offset.data(), cursor.data()}, nullptr);
        }
        // These two kernels return the failing column, or 0 on success. Reducing that to 1 or 0
        // makes it comparable with the list walk's status: a failure at column 7 becomes 1.
        blockedStatus = failedColumn != 0 ? 1 : 0;
    });
    profile.referenceSeconds = BestOf(repeats, [&] {
        Load(a, choice, p, referenceValues, referenceDiagonal);
        referenceStatus = 0;
        int referenceColumn = 0;
        NumericFactorize(&p.n, p.columnStart.data(), referenceValues.data(), p.subscriptStart.data(),
                         p.subscripts.data(), referenceDiagonal.data(), columnLink.data(), nextEntry.data(),
                         updateSum.data(), &referenceStatus, &referenceColumn);
    });
    // memcmp is stricter than ==: it tells 0.0 from -0.0, and accepts NaNs only when their bits
    // match.
    profile.identical =
        blockedStatus == referenceStatus &&
        std::memcmp(blockedValues.data(), referenceValues.data(), sizeof(double) * referenceValues.size()) == 0 &&
        std::memcmp(blockedDiagonal.data(), referenceDiagonal.data(), sizeof(double) * n) == 0;

    for (int k = 1; k <= n; ++k) {
        // The difference counts the entries below the diagonal and 1.0 adds the diagonal. A dense
        // factor with n = 3 gives 9 + 4 + 1 = 14. Adding a double also keeps the squares out of
        // int arithmetic.
        const double entries = p.columnStart[k] - p.columnStart[k - 1] + 1.0;
        profile.operations += entries * entries;
    }
    profile.listLength = p.schedule.listLength;

    // Bytes of the groups Factorize holds at once, phase by phase (64-byte
    // alignment left out): the permutation, the graph and its copy, the
    // ordering's, the symbolic phase's and the schedule's work and scratch, the symbolic
    // storage, the schedule, the factor, the filing of the loaded entries and
    // the numeric work.
    const long long ints = 4, doubles = 8, nn = n;
    const long long permutation = 2 * ints * nn;
    const long long graph = ints * (nn + 1) + ints * (2LL * (a.Nonzeros() - n) + 1);
    const long long graphCopy = ints * (nn + 1) + ints * (p.adjacencyCount + 1LL);
    const long long symbolic = 2 * ints * (nn + 1) + ints * (p.subscriptEstimate + 1LL);
    const long long factor = doubles * nn + doubles * (p.factorNonzeros + 1LL);
    profile.scheduleBytes = ints * (nn + 1) + ints * std::max(p.schedule.listLength, 1) +
                            ints * std::max(p.schedule.columnSlots, 1);
    const long long ordering = permutation + graph + graphCopy + 4 * ints * nn;
    const long long structure = permutation + graph + graphCopy + symbolic + 4 * ints * nn;
    // Per equation the list walk needs two ints (columnLink, nextEntry) and one double
    // (updateSum), 16 bytes in all.
    const long long listWalk = permutation + symbolic + factor + (2 * ints + doubles) * nn;
    profile.peakBytesBefore = std::max({ordering, structure, listWalk});
    // Loading by column files the entries of A: two ints per entry and two per equation.
    const long long loadWork = LoadByColumnWanted(choice, n, a.Nonzeros()) ? ints * (2LL * a.Nonzeros() + 2 * nn + 1) : 0;
    if (!scheduleKept) {
        // The solver keeps no schedule for this factor.
        profile.scheduleBytes = 0;
        profile.peakBytesAfter = std::max(profile.peakBytesBefore, permutation + symbolic + factor + loadWork);
        return profile;
    }
    // The walk holds its records and the staging scratch; the copy, the
    // scratch and the schedule.
    const long long staging = ints * StagingInts(p);
    const long long walking = permutation + symbolic + staging + (1 + NodeRecordInts) * ints * nn;
    const long long copying = permutation + symbolic + staging + profile.scheduleBytes;
    // Three ints (nextEntry, offset, cursor) and two doubles (updateSum, multiplier) per equation,
    // 28 bytes.
    const long long scheduled = permutation + symbolic + profile.scheduleBytes + factor + (3 * ints + 2 * doubles) * nn;
    const long long loading = permutation + symbolic + profile.scheduleBytes + factor + loadWork;
    profile.peakBytesAfter = std::max({ordering, structure, walking, copying, loading, scheduled});
    return profile;
}
