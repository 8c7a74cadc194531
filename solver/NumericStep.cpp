#include "NumericStep.h"

#include "AllocationGroup.h"
#include "EntrySlotStep.h"
#include "PatternFingerprint.h"
#include "CholeskyKernels.h"
#include "SparseBlas.h"
#include "ZevraSparse.h"

#include <algorithm>

namespace {

using Handle = ZevraTypeEncapMemory;

// The caller's 0-based column pointers as the 1-based positions the loaders
// take, copied into a scratch group of their own: the caller's array is only
// read, so other threads may read it meanwhile (hosts that factor one
// pattern on several objects at once share it).
struct ShiftedColumnPointers {
    int id = 0;
    int* positions = nullptr;

    bool Make(ZevraMemoryManager& manager, int n, const int* colptr)
    {
        if (!AllocateGroup(manager, id, {{Handle(positions), n + 1LL}})) {
            return false;
        }
        for (int j = 0; j <= n; ++j) {
            positions[j] = colptr[j] + 1;
        }
        return true;
    }
};

// The numeric kernel's work arrays, taken as one scratch group: those of the
// runs of the schedule when the analysis recorded one, otherwise those of the
// walk of the linked lists.
struct NumericWork {
    int id = 0;
    int* nextEntry = nullptr;
    int* columnLink = nullptr;
    double* updateSum = nullptr;
    double* runMultiplier = nullptr;
    int* runOffset = nullptr;
    int* runCursor = nullptr;

    // The packed chains' work, in groups attached to this one; entryCapacity
    // 0 when there is none.
    PackedChainWork packed = {};

    // Two arrays of n ints that the kernel only reads after writing them,
    // free for other work before it runs.
    int* FreeInts() const { return nextEntry; }
    int* OtherFreeInts() const { return columnLink != nullptr ? columnLink : runOffset; }
};

// The packed chains' work for the capacities the analysis recorded, as
// three groups attached to the numeric work's group id: the arrays of n and
// of the schedule's slots, the lines, and the entries, runs and targets; the
// marks that the kernel expects clear are cleared.
bool AllocatePackedChainWork(SolverFields& self, int id, PackedChainWork& packed)
{
    const SolverRecord& record = *RecordOf(self.manager);
    const PackedChainSizes& sizes = record.packedChains;
    const long long n = self.order;
    const long long lines = sizes.lineCapacity;
    const long long runs = sizes.runCapacity;
    const long long targets = sizes.targetCapacity;
    packed.targetCapacity = sizes.targetCapacity;
    packed.entryCapacity = sizes.entryCapacity;
    packed.runCapacity = sizes.runCapacity;
    packed.lineCapacity = sizes.lineCapacity;
    int attached = -id;
    if (!AllocateGroup(*self.manager, attached,
                       {{Handle(packed.laneOf), n}, {Handle(packed.firstPosition), n}, {Handle(packed.singleLine), n},
                        {Handle(packed.bucketHead), n / PackedBlockRows + 2},
                        {Handle(packed.slotUsed), record.schedule.columnSlots + 1LL},
                        {Handle(packed.packed), PackedPassBlocks * PackedBlockRows * lines}})) {
        return false;
    }
    attached = -id;
    if (!AllocateGroup(*self.manager, attached,
                       {{Handle(packed.lineColumn), lines}, {Handle(packed.lineCursor), lines},
                        {Handle(packed.lineNext), lines}, {Handle(packed.lineBlock), PackedPassBlocks * lines},
                        {Handle(packed.filledLines), PackedPassBlocks * lines},
                        {Handle(packed.filledCount), PackedPassBlocks}, {Handle(packed.targetRun), targets + 1},
                        {Handle(packed.targetLines), targets}, {Handle(packed.reciprocal), targets}})) {
        return false;
    }
    attached = -id;
    if (!AllocateGroup(*self.manager, attached,
                       {{Handle(packed.entryPosition), sizes.entryCapacity},
                        {Handle(packed.multiplier), sizes.entryCapacity}, {Handle(packed.runBegin), runs + 1},
                        {Handle(packed.runLine), runs}, {Handle(packed.runStep), runs}, {Handle(packed.rangeLow), runs},
                        {Handle(packed.rangeHigh), runs}, {Handle(packed.rangeLine), runs},
                        {Handle(packed.intervalLow), runs}, {Handle(packed.intervalHigh), runs},
                        {Handle(packed.intervalOrder), runs}})) {
        return false;
    }
    std::fill(packed.firstPosition, packed.firstPosition + n, -1);
    std::fill(packed.singleLine, packed.singleLine + n, -1);
    std::fill(packed.slotUsed, packed.slotUsed + record.schedule.columnSlots + 1, 0);
    return true;
}

bool AllocateNumericWork(SolverFields& self, NumericWork& work)
{
    const int n = self.order;
    const SolverRecord& record = *RecordOf(self.manager);
    if (record.schedule.Recorded()) {
        if (!AllocateGroup(*self.manager, work.id,
                           {{Handle(work.nextEntry), n}, {Handle(work.updateSum), n},
                            {Handle(work.runMultiplier), n}, {Handle(work.runOffset), n},
                            {Handle(work.runCursor), n}})) {
            return false;
        }
        work.packed.nextEntry = work.nextEntry;
        if (record.packedChains.entryCapacity > 0 && !AllocatePackedChainWork(self, work.id, work.packed)) {
            // The attached groups that were had go with it.
            self.manager->Desallocation(-work.id);
            return false;
        }
        return true;
    }
    return AllocateGroup(*self.manager, work.id,
                         {{Handle(work.nextEntry), n}, {Handle(work.columnLink), n}, {Handle(work.updateSum), n}});
}

// The one place that chooses the numeric kernel (KernelPolicy.h): the runs
// of the schedule when the analysis recorded one, with the chains of nested
// targets packed where their walks outgrow the caches, otherwise the walk of
// the linked lists, applying the columns of each walk in groups where the
// columns are long enough (GroupedWalkWanted) and one at a time elsewhere;
// all give the same bits.
void RunNumericKernel(SolverFields& self, const NumericWork& work, int& status, int& failedColumn)
{
    const SolverRecord& record = *RecordOf(self.manager);
    const KernelChoice& choice = record.kernelChoice;
    const FactorStorage storage = StorageOf(self);
    const bool wide = NumericOnWideVectors(choice, e_widevectors());
    if (record.schedule.Recorded()) {
        const ChainPacking packing{PackedChainMinTargets, choice.packedFrom, wide ? InterleavedSolveVectors() : 0,
                                   work.packed};
        failedColumn = NumericFactorizeBlocked(storage.Structure(), storage.Values(), record.schedule.View(),
                                               choice.panelFrom, wide,
                                               {work.nextEntry, work.updateSum, work.runMultiplier, work.runOffset,
                                                work.runCursor},
                                               work.packed.entryCapacity > 0 ? &packing : nullptr);
        status = failedColumn != 0 ? 1 : 0;
    } else if (!GroupedWalkWanted(choice, storage.Structure())) {
        NumericFactorize(&self.order, self.columnStart, self.factorValues, self.subscriptStart, self.subscripts,
                         self.diagonal, work.columnLink, work.nextEntry, work.updateSum, &status, &failedColumn);
    } else {
        failedColumn = NumericFactorizeGrouped(storage.Structure(), storage.Values(), wide,
                                               {work.columnLink, work.nextEntry, work.updateSum});
        status = failedColumn != 0 ? 1 : 0;
    }
}

// Releases the work group with the groups attached to it. One that cannot
// go now is released by the next numeric factorization, so a loop of them
// keeps its memory flat.
int ReleaseNumericWork(SolverFields& self, const NumericWork& work)
{
    if (self.manager->Desallocation(-work.id) != 0) {
        RecordOf(self.manager)->strandedGroup = -work.id;
        return ZevraSparse::InternalFailure;
    }
    return ZevraSparse::Success;
}

// Releases a work group that an earlier numeric factorization could not.
void ReleaseStrandedGroup(SolverRecord& record, ZevraMemoryManager& manager)
{
    if (record.strandedGroup != 0 && manager.Desallocation(record.strandedGroup) == 0) {
        record.strandedGroup = 0;
    }
}

// Factors the loaded values with the kernel's work arrays as one scratch
// group, released before the pivot status is looked at.
int FactorLoadedValues(SolverFields& self, int& status, int& failedColumn)
{
    NumericWork work;
    if (!AllocateNumericWork(self, work)) {
        return ZevraSparse::OutOfMemory;
    }
    RunNumericKernel(self, work, status, failedColumn);
    return ReleaseNumericWork(self, work);
}

// Turns the kernel's pivot status into the result, recording the failing
// column in the caller's numbering.
int PivotResult(SolverFields& self, int status, int failedColumn)
{
    if (status != 0) {
        RecordOf(self.manager)->failedColumn = self.perm[failedColumn - 1];
        return ZevraSparse::NotPositiveDefinite;
    }
    return ZevraSparse::Success;
}

// Loads the values of A into the factor storage column by column, with the
// entries filed by column in a scratch group released right after; one that
// cannot go now is released by the next numeric factorization.
int LoadByColumn(SolverFields& self, const UpperTriangle& a)
{
    const int n = self.order;
    const long long entries = a.colptr[n];
    int* entryStart = nullptr;
    int* entryRow = nullptr;
    int* entrySource = nullptr;
    int* slotOf = nullptr;
    int workId = 0;
    if (!AllocateGroup(*self.manager, workId,
                       {{Handle(entryStart), n + 1LL}, {Handle(entryRow), entries}, {Handle(entrySource), entries},
                        {Handle(slotOf), n}})) {
        return ZevraSparse::OutOfMemory;
    }
    const FactorStorage storage = StorageOf(self);
    const int status = LoadValuesByColumn(a, storage.Structure(), storage.Values(),
                                          {entryStart, entryRow, entrySource, entries, slotOf});
    if (self.manager->Desallocation(workId) != 0) {
        RecordOf(self.manager)->strandedGroup = workId;
        return ZevraSparse::InternalFailure;
    }
    return status == 0 ? ZevraSparse::Success : ZevraSparse::InternalFailure;
}

// Adds shift to every loaded diagonal value of L's storage, before the
// numeric factorization: each becomes A(j,j) + shift rounded once, as a
// matrix whose diagonal holds those sums loads it. No shift leaves every
// bit as loaded.
void ShiftLoadedDiagonal(SolverFields& self, double shift)
{
    if (shift == 0.0) {
        return;
    }
    for (int k = 0; k < self.order; ++k) {
        self.diagonal[k] += shift;
    }
}

// Loads, by column or by searching each entry's slot (LoadByColumnWanted),
// shifts the diagonal and factors. colptr holds the caller's 0-based
// pointers, only read; LoadValues gets a 1-based copy of them.
int LoadAndFactor(SolverFields& self, const int* colptr, int* rowind, double* values, double shift)
{
    int status = 0;
    if (LoadByColumnWanted(RecordOf(self.manager)->kernelChoice, self.order, colptr[self.order])) {
        const int loaded = LoadByColumn(self, {self.order, colptr, rowind, values});
        if (loaded != ZevraSparse::Success) {
            return loaded;
        }
    } else {
        ShiftedColumnPointers shifted;
        if (!shifted.Make(*self.manager, self.order, colptr)) {
            return ZevraSparse::OutOfMemory;
        }
        LoadValues(&self.order, &self.factorNonzeros, shifted.positions, rowind, values, self.invPerm,
                   self.columnStart, self.subscriptStart, self.subscripts, self.factorValues, self.diagonal, &status);
        if (self.manager->Desallocation(shifted.id) != 0) {
            return ZevraSparse::InternalFailure;
        }
        if (status != 0) {
            return ZevraSparse::InternalFailure;
        }
    }
    ShiftLoadedDiagonal(self, shift);
    int failedColumn = 0;
    const int result = FactorLoadedValues(self, status, failedColumn);
    return result != ZevraSparse::Success ? result : PivotResult(self, status, failedColumn);
}

}  // namespace

int FactorValues(SolverFields& self, const int* colptr, int* rowind, double* values, double shift)
{
    self.factorized = 0;
    SolverRecord& record = *RecordOf(self.manager);
    record.failedColumn = 0;
    ReleaseStrandedGroup(record, *self.manager);
    const int result = LoadAndFactor(self, colptr, rowind, values, shift);
    if (result == ZevraSparse::Success) {
        self.factorized = 1;
    }
    return result;
}

int RefactorOwnValues(SolverFields& self, int nnz, int* colptr, int* rowind, double* values, double shift)
{
    SolverRecord& record = *RecordOf(self.manager);
    const EntrySlotStorage& kept = record.entrySlots;
    const bool keptPattern = IsKeptPattern(kept, self.order, nnz, colptr, rowind);
    const PatternSummary pattern = keptPattern ? PatternSummary() : SummarizePattern(self.order, colptr, rowind);
    NumericWork work;
    if (!AllocateNumericWork(self, work)) {
        self.factorized = 0;
        record.failedColumn = 0;
        ReleaseStrandedGroup(record, *self.manager);
        return ZevraSparse::OutOfMemory;
    }
    const bool checked =
        keptPattern || (record.patternChecked != 0 && record.checkedPattern == pattern.fingerprint);
    const FactorStorage storage = StorageOf(self);
    const UpperTriangle a{self.order, colptr, rowind, values};
    const CursorWork cursors{work.FreeInts(), work.OtherFreeInts()};
    if (!checked) {
        if (CountUnplacedByCursors(a, storage.Structure(), cursors) != 0) {
            const int released = ReleaseNumericWork(self, work);
            return released != ZevraSparse::Success ? released : ZevraSparse::InvalidArguments;
        }
        record.patternChecked = 1;
        record.checkedPattern = pattern.fingerprint;
    }
    self.factorized = 0;
    record.failedColumn = 0;
    ReleaseStrandedGroup(record, *self.manager);
    int dropped = 0;
    if (keptPattern) {
        LoadValuesBySlots(values, kept.entries, kept.slots, storage.Structure(), storage.Values());
    } else {
        dropped = LoadValuesByCursors(a, pattern.entriesBelow, storage.Structure(), storage.Values(), cursors);
    }
    int status = 0;
    int failedColumn = 0;
    if (dropped == 0) {
        ShiftLoadedDiagonal(self, shift);
        RunNumericKernel(self, work, status, failedColumn);
    }
    const int released = ReleaseNumericWork(self, work);
    if (released != ZevraSparse::Success || dropped != 0) {
        return ZevraSparse::InternalFailure;
    }
    const int result = PivotResult(self, status, failedColumn);
    if (result == ZevraSparse::Success) {
        self.factorized = 1;
    }
    return result;
}
