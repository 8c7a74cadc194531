#include "AllocationGroup.h"
#include "CholeskyKernels.h"
#include "EntrySlotStep.h"
#include "FactorPartKernels.h"
#include "InputCheck.h"
#include "SolverState.h"
#include "ZevraMathKernel.h"
#include "ZevraSparse.h"

#include <algorithm>

// Entries of A^-1 from the inverse of P A P^T on the structure of L, which
// SelectedInversion computes into one group (the inverse, the size of the
// factor's values, and its work arrays), released before the call returns.

namespace {

using Handle = ZevraTypeEncapMemory;

// The longest column of L below its diagonal.
int LongestColumn(const FactorStorage& factor)
{
    int longest = 0;
    for (int k = 1; k <= factor.order; ++k) {
        longest = std::max(longest, factor.ColumnLength(k));
    }
    return longest;
}

// Z on the structure of L into a new group of the manager, whose id goes
// into groupId. Returns a result code.
int InvertOnStructure(ZevraMemoryManager& manager, const FactorStorage& factor, InverseOnStructure& inverse,
                      int& groupId)
{
    const int n = factor.order;
    PanelInversionWork work;
    if (!AllocateGroup(manager, groupId,
                       {{Handle(inverse.offDiagonal), factor.factorNonzeros + 1LL},
                        {Handle(inverse.diagonal), n},
                        {Handle(work.inverseColumn), n},
                        {Handle(work.panelBlock), static_cast<long long>(PanelWidth) * LongestColumn(factor)},
                        {Handle(work.listHead), n},
                        {Handle(work.listNext), n},
                        {Handle(work.nextEntry), n},
                        {Handle(work.panelFirst), n},
                        {Handle(work.rowInPanel), n}})) {
        return ZevraSparse::OutOfMemory;
    }
    SelectedInversionByPanels(factor, inverse, work, InterleavedSolveVectors());
    return ZevraSparse::Success;
}

// The slot of every entry of the pattern (0-based colptr, as Refactorize
// takes it) in the inverse's layout, as RecordEntrySlots gives them, in a
// new group whose id goes into groupId: > 0 a position of the values off
// the diagonal, < 0 minus the new number of a diagonal entry, 0 a repeated
// diagonal entry. Gives 3, with the group released, when an entry lies
// outside the structure of L.
int LocateEntries(ZevraMemoryManager& manager, const FactorStorage& factor, int nnz, const int* colptr,
                  const int* rowind, int*& slots, int& groupId)
{
    const int n = factor.order;
    const long long offDiagonal = static_cast<long long>(nnz) - n;
    int* entryStart = nullptr;
    int* entryRow = nullptr;
    int* entrySource = nullptr;
    int* slotOf = nullptr;
    int workId = 0;
    if (!AllocateGroup(manager, groupId, {{Handle(slots), nnz}})) {
        return ZevraSparse::OutOfMemory;
    }
    if (!AllocateGroup(manager, workId,
                       {{Handle(entryStart), n + 1LL}, {Handle(entryRow), offDiagonal},
                        {Handle(entrySource), offDiagonal}, {Handle(slotOf), n}})) {
        manager.Desallocation(groupId);
        return ZevraSparse::OutOfMemory;
    }
    const UpperTriangle pattern{n, colptr, rowind, nullptr};
    const int unplaced = RecordEntrySlots(pattern, factor.Structure(),
                                          {entryStart, entryRow, entrySource, offDiagonal, slotOf}, slots);
    if (manager.Desallocation(workId) != 0) {
        manager.Desallocation(groupId);
        return ZevraSparse::InternalFailure;
    }
    for (int j = 1; j <= n && unplaced > 0; ++j) {
        for (int p = colptr[j - 1]; p < colptr[j]; ++p) {
            if (slots[p] == 0 && rowind[p] != j) {
                manager.Desallocation(groupId);
                return ZevraSparse::InvalidArguments;
            }
        }
    }
    return ZevraSparse::Success;
}

}  // namespace

int ZevraSparse::InverseDiagonal(int length, double* result) const
{
    if (factorized == 0 || length < order || result == nullptr) {
        return InvalidArguments;
    }
    if (manager == nullptr) {
        ZevraErrorTools::Create(nullptr);
        return NoManager;
    }
    const FactorStorage factor{order, factorNonzeros, subscriptCount, perm, invPerm,
                               subscriptStart, subscripts, columnStart, factorValues, diagonal};
    InverseOnStructure inverse;
    int inverseId = 0;
    const int inverted = InvertOnStructure(*manager, factor, inverse, inverseId);
    if (inverted != Success) {
        return inverted;
    }
    // A^-1 = P^T Z P: entry perm(k) of the diagonal of A^-1 is Z(k,k).
    for (int k = 1; k <= order; ++k) {
        OneBased{result}[OneBased{perm}[k]] = OneBased{inverse.diagonal}[k];
    }
    return manager->Desallocation(inverseId) == 0 ? Success : InternalFailure;
}

int ZevraSparse::SelectedInverse(int n, int nnz, const int* colptr, const int* rowind, double* values) const
{
    if (factorized == 0 || n != order || values == nullptr || CheckAnalyzeArguments(n, nnz, colptr, rowind) != Success) {
        return InvalidArguments;
    }
    if (manager == nullptr) {
        ZevraErrorTools::Create(nullptr);
        return NoManager;
    }
    const FactorStorage factor{order, factorNonzeros, subscriptCount, perm, invPerm,
                               subscriptStart, subscripts, columnStart, factorValues, diagonal};
    // The analysed pattern's slots are kept; any other is located first, so
    // an entry outside the structure is refused before the work is done.
    const SolverRecord* const record = RecordOf(manager);
    const int* slots = record != nullptr ? record->entrySlots.slots : nullptr;
    int slotsId = 0;
    if (record == nullptr || !IsKeptPattern(record->entrySlots, n, nnz, colptr, rowind)) {
        int* located = nullptr;
        const int result = LocateEntries(*manager, factor, nnz, colptr, rowind, located, slotsId);
        if (result != Success) {
            return result;
        }
        slots = located;
    }
    InverseOnStructure inverse;
    int inverseId = 0;
    const int inverted = InvertOnStructure(*manager, factor, inverse, inverseId);
    if (inverted != Success) {
        if (slotsId != 0) {
            manager->Desallocation(slotsId);
        }
        return inverted;
    }
    // A^-1(i,j) = Z(invPerm(i), invPerm(j)), stored in the column of the smaller.
    for (int j = 1; j <= n; ++j) {
        for (int p = colptr[j - 1]; p < colptr[j]; ++p) {
            const int slot = slots[p];
            values[p] = slot > 0 ? OneBased{inverse.offDiagonal}[slot]
                                 : OneBased{inverse.diagonal}[slot < 0 ? -slot : OneBased{invPerm}[j]];
        }
    }
    const bool inverseReleased = manager->Desallocation(inverseId) == 0;
    const bool slotsReleased = slotsId == 0 || manager->Desallocation(slotsId) == 0;
    return inverseReleased && slotsReleased ? Success : InternalFailure;
}
