#include "NumericStep.h"

#include "AllocationGroup.h"
#include "CholeskyKernels.h"
#include "SparseBlas.h"
#include "ZevraSparse.h"

namespace {

using Handle = ZevraTypeEncapMemory;

// Adds delta to each of the n+1 column pointers.
void ShiftColumnPointers(int n, int* colptr, int delta)
{
    for (int j = 0; j <= n; ++j) {
        colptr[j] += delta;
    }
}

// The one place that chooses the numeric kernel: the runs of the schedule
// when the analysis recorded one, otherwise the walk of the linked lists,
// applying the columns of each walk in groups for factors as large as
// scheduled ones (for smaller ones the plain walk is as fast); all give the
// same bits. Each takes its work arrays as one scratch group,
// released before the pivot status is looked at. One that cannot go now is
// released by the next numeric factorization, so a loop of them keeps its
// memory flat.
int FactorLoadedValues(SolverFields& self, int& status, int& failedColumn)
{
    const int n = self.order;
    const ScheduleStorage& schedule = RecordOf(self.manager)->schedule;
    int workId = 0;
    if (schedule.Recorded()) {
        int* nextEntry = nullptr;
        double* updateSum = nullptr;
        double* runMultiplier = nullptr;
        int* runOffset = nullptr;
        int* runCursor = nullptr;
        if (!AllocateGroup(*self.manager, workId,
                           {{Handle(nextEntry), n}, {Handle(updateSum), n}, {Handle(runMultiplier), n},
                            {Handle(runOffset), n}, {Handle(runCursor), n}})) {
            return ZevraSparse::OutOfMemory;
        }
        int panelFrom = PanelWalkEntries;
        int wideVectors = e_widevectors();
        NumericFactorizeBlocked(&self.order, self.columnStart, self.factorValues, self.subscriptStart,
                                self.subscripts, self.diagonal, schedule.runStart, schedule.runList,
                                schedule.runColumns, &panelFrom, &wideVectors, nextEntry, updateSum, runMultiplier, runOffset,
                                runCursor, &status, &failedColumn);
    } else {
        int* nextEntry = nullptr;
        int* columnLink = nullptr;
        double* updateSum = nullptr;
        if (!AllocateGroup(*self.manager, workId,
                           {{Handle(nextEntry), n}, {Handle(columnLink), n}, {Handle(updateSum), n}})) {
            return ZevraSparse::OutOfMemory;
        }
        if (self.factorNonzeros < SmallestScheduledFactor) {
            NumericFactorize(&self.order, self.columnStart, self.factorValues, self.subscriptStart,
                             self.subscripts, self.diagonal, columnLink, nextEntry, updateSum, &status,
                             &failedColumn);
        } else {
            int wideVectors = e_widevectors();
            NumericFactorizeGrouped(&self.order, self.columnStart, self.factorValues, self.subscriptStart,
                                    self.subscripts, self.diagonal, &wideVectors, columnLink, nextEntry, updateSum,
                                    &status, &failedColumn);
        }
    }
    if (self.manager->Desallocation(workId) != 0) {
        RecordOf(self.manager)->strandedGroup = workId;
        return ZevraSparse::InternalFailure;
    }
    return ZevraSparse::Success;
}

// Loads the values of A into the factor storage column by column, with the
// entries filed by column in a scratch group released right after; one that
// cannot go now is released by the next numeric factorization.
int LoadByColumn(SolverFields& self, int* shiftedColptr, int* rowind, double* values)
{
    const int n = self.order;
    const long long entries = shiftedColptr[n] - 1LL;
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
    int status = 0;
    LoadValuesByColumn(&self.order, &self.factorNonzeros, shiftedColptr, rowind, values, self.invPerm,
                       self.columnStart, self.subscriptStart, self.subscripts, self.factorValues, self.diagonal,
                       entryStart, entryRow, entrySource, slotOf, &status);
    if (self.manager->Desallocation(workId) != 0) {
        RecordOf(self.manager)->strandedGroup = workId;
        return ZevraSparse::InternalFailure;
    }
    return status == 0 ? ZevraSparse::Success : ZevraSparse::InternalFailure;
}

// Loads, by column or by searching each entry's slot (LoadByColumnWanted),
// and factors; colptr holds 1-based positions here.
int LoadAndFactor(SolverFields& self, int* shiftedColptr, int* rowind, double* values)
{
    int status = 0;
    if (LoadByColumnWanted(self.order, shiftedColptr[self.order] - 1LL)) {
        const int loaded = LoadByColumn(self, shiftedColptr, rowind, values);
        if (loaded != ZevraSparse::Success) {
            return loaded;
        }
    } else {
        LoadValues(&self.order, &self.factorNonzeros, shiftedColptr, rowind, values, self.invPerm,
                   self.columnStart, self.subscriptStart, self.subscripts, self.factorValues, self.diagonal,
                   &status);
        if (status != 0) {
            return ZevraSparse::InternalFailure;
        }
    }
    int failedColumn = 0;
    const int result = FactorLoadedValues(self, status, failedColumn);
    if (result != ZevraSparse::Success) {
        return result;
    }
    if (status != 0) {
        RecordOf(self.manager)->failedColumn = self.perm[failedColumn - 1];
        return ZevraSparse::NotPositiveDefinite;
    }
    return ZevraSparse::Success;
}

}  // namespace

int FactorValues(SolverFields& self, int* colptr, int* rowind, double* values)
{
    self.factorized = 0;
    SolverRecord& record = *RecordOf(self.manager);
    record.failedColumn = 0;
    if (record.strandedGroup != 0 && self.manager->Desallocation(record.strandedGroup) == 0) {
        record.strandedGroup = 0;
    }
    ShiftColumnPointers(self.order, colptr, 1);
    const int result = LoadAndFactor(self, colptr, rowind, values);
    ShiftColumnPointers(self.order, colptr, -1);
    if (result == ZevraSparse::Success) {
        self.factorized = 1;
    }
    return result;
}
