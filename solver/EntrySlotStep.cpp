/*
 * Copies the analysed pattern and finds the slot of each entry in the structure of L, so that a
 * later call with an identical pattern can be recognised by comparison. The result is built in a
 * local EntrySlotStorage and reaches the record only when complete. The structure of L must exist
 * before the slots are recorded.
 */
#include "EntrySlotStep.h"

#include "AllocationGroup.h"
#include "CholeskyKernels.h"
#include "ZevraSparse.h"

#include <algorithm>
#include <cstring>

namespace {

using Handle = ZevraTypeEncapMemory;

// Whether every column holds only rows above its diagonal before the
// diagonal itself: then LoadValues stores the entries in position order.
bool IsStrictlyUpper(int n, const int* colptr, const int* rowind)
{
    for (int j = 1; j <= n; ++j) {
        // Stops before the column's last entry, the diagonal. With colptr 0, 1, 3, 5, column 2
        // tests only p = 1: row 1 passes, row 3 fails.
        for (int p = colptr[j - 1]; p < colptr[j] - 1; ++p) {
            if (rowind[p] >= j) {
                return false;
            }
        }
    }
    return true;
}

// kept.entries must be set beforehand, as it sizes two of the arrays.
bool AllocateEntrySlots(ZevraMemoryManager& manager, int n, EntrySlotStorage& kept)
{
    int unusedId = 0;
    return AllocateGroup(manager, unusedId,
                         {{Handle(kept.columnPointers), n + 1LL}, {Handle(kept.rows), kept.entries},
                          {Handle(kept.slots), kept.entries}});
}

}  // namespace

int KeepEntrySlots(SolverFields& self, int nnz, const int* colptr, const int* rowind)
{
    const int n = self.order;
    // Not an error: the record simply gets no slots.
    if (!IsStrictlyUpper(n, colptr, rowind)) {
        return ZevraSparse::Success;
    }
    ZevraMemoryManager& manager = *self.manager;
    EntrySlotStorage kept;
    kept.entries = nnz;
    // Each column has one diagonal entry, so 5 entries with n = 3 leave 2 for the scratch lists.
    const long long offDiagonal = static_cast<long long>(nnz) - n;
    int* entryStart = nullptr;
    int* entryRow = nullptr;
    int* entrySource = nullptr;
    int* slotOf = nullptr;
    int workId = 0;
    if (!AllocateEntrySlots(manager, n, kept) ||
        !AllocateGroup(manager, workId,
                       {{Handle(entryStart), n + 1LL}, {Handle(entryRow), offDiagonal},
                        {Handle(entrySource), offDiagonal}, {Handle(slotOf), n}})) {
        return ZevraSparse::OutOfMemory;
    }
    std::copy(colptr, colptr + n + 1, kept.columnPointers);
    std::copy(rowind, rowind + nnz, kept.rows);
    const UpperTriangle pattern{n, kept.columnPointers, kept.rows, nullptr};
    const int unplaced = RecordEntrySlots(pattern, StorageOf(self).Structure(),
                                          {entryStart, entryRow, entrySource, offDiagonal, slotOf}, kept.slots);
    // The structure of L holds every entry of the matrix it was made from.
    if (manager.Desallocation(workId) != 0 || unplaced != 0) {
        return ZevraSparse::InternalFailure;
    }
    // Assigned last, so no failure leaves half-filled slots in the record.
    RecordOf(self.manager)->entrySlots = kept;
    return ZevraSparse::Success;
}

bool IsKeptPattern(const EntrySlotStorage& kept, int n, int nnz, const int* colptr, const int* rowind)
{
    // The count is compared before the rows, so memcmp stays within both arrays.
    return kept.Kept() && nnz == kept.entries &&
           std::memcmp(colptr, kept.columnPointers, sizeof(int) * (n + 1LL)) == 0 &&
           std::memcmp(rowind, kept.rows, sizeof(int) * static_cast<long long>(nnz)) == 0;
}

bool CopyEntrySlots(ZevraMemoryManager& manager, int n, const EntrySlotStorage& from, EntrySlotStorage& to)
{
    return CopyKeptStorage(from.Kept(), from, to, n,
                           [&](EntrySlotStorage& copy) { return AllocateEntrySlots(manager, n, copy); });
}
