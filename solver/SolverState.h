#pragma once

#include "CholeskyKernels.h"
#include "FactorSchedule.h"
#include "FactorStorage.h"
#include "KernelPolicy.h"
#include "ZevraMemoryManager.h"

#include <algorithm>
#include <cstdint>

// The most allocation groups an object's manager holds at once.
constexpr int ManagerGroupLimit = 100;

// The pattern an Analyze was given, and the slot of each of its entries in
// the factor storage (RecordEntrySlots), kept so that a Refactorize of that
// very pattern loads its values without searching; null when not kept.
struct EntrySlotStorage {
    int entries = 0;
    int* columnPointers = nullptr;  // the caller's colptr, n + 1 entries
    int* rows = nullptr;            // the caller's rowind, entries long
    int* slots = nullptr;           // entries long

    bool Kept() const { return slots != nullptr; }
    // The contents of the kept pattern from, of the same size, for order n.
    void CopyContents(const EntrySlotStorage& from, int n) const
    {
        std::copy(from.columnPointers, from.columnPointers + n + 1, columnPointers);
        std::copy(from.rows, from.rows + entries, rows);
        std::copy(from.slots, from.slots + entries, slots);
    }
};

// What an object keeps beyond its twelve fields, in memory of its manager: a
// record in the permutation group, which lives as long as the manager, found
// through the manager's attachment. It is trivially destructible, because the
// manager frees its groups without running destructors.
struct SolverRecord {
    int analysed = 0;      // ordering, structure and factor storage are in place
    int failedColumn = 0;  // pivot failure of the last numeric factorization, caller's numbering
    int strandedGroup = 0; // a numeric work group whose release failed, released by the next call
    int patternChecked = 0;             // Refactorize found every entry of a pattern in the structure:
    std::uint64_t checkedPattern = 0;   // the fingerprint of that pattern (PatternFingerprint.h)
    ScheduleStorage schedule;  // update schedule of the structure, in a group of its own
    PackedChainSizes packedChains;  // the numeric step's packed-chain work for that schedule
    EntrySlotStorage entrySlots;  // the analysed pattern's slots, in a group of its own
    int* backwardOrder = nullptr;  // the solves' backward order (BackwardOrderStep.h), in a group of its own
    KernelChoice kernelChoice;     // the policy's, unless a benchmark forced a path; kept by every new analysis
};

// The object's twelve fields, by reference, for the drivers: the public
// methods bind them and hand them over, so the work lives in internal
// functions that the library does not export.
struct SolverFields {
    ZevraMemoryManager*& manager;
    int& factorized;
    int& order;
    int& factorNonzeros;
    int& subscriptCount;
    int*& perm;
    int*& invPerm;
    int*& subscriptStart;
    int*& subscripts;
    int*& columnStart;
    double*& factorValues;
    double*& diagonal;
};

// The factor storage the fields describe, from which the kernels' views
// come (FactorStorage.h).
inline FactorStorage StorageOf(const SolverFields& self)
{
    FactorStorage storage;
    storage.order = self.order;
    storage.factorNonzeros = self.factorNonzeros;
    storage.subscriptCount = self.subscriptCount;
    storage.perm = self.perm;
    storage.invPerm = self.invPerm;
    storage.subscriptStart = self.subscriptStart;
    storage.subscripts = self.subscripts;
    storage.columnStart = self.columnStart;
    storage.factorValues = self.factorValues;
    storage.diagonal = self.diagonal;
    return storage;
}

// The record of the object's manager, or null when it has none.
inline SolverRecord* RecordOf(const ZevraMemoryManager* manager)
{
    return manager != nullptr ? static_cast<SolverRecord*>(manager->Attachment()) : nullptr;
}

inline bool HasAnalysis(const ZevraMemoryManager* manager)
{
    const SolverRecord* record = RecordOf(manager);
    return record != nullptr && record->analysed != 0;
}

// Lets go of the manager (deleting it when no other object shares it) and
// forgets every array it held, so nothing can reach them afterwards.
void DropManager(SolverFields& self);
// Starts from a fresh, empty manager. When the heap cannot give one, the
// object is left without a manager and not factorized, and the result is
// false; nothing is thrown.
bool ReplaceManager(SolverFields& self);
// Gives the object a manager of its own holding a copy of its analysis (the
// ordering and the structure, with fresh factor storage) when it shares its
// manager with other objects, so that a new numeric factorization cannot
// change what they solve with. Returns a result code; on failure nothing
// has changed.
int TakeOwnAnalysis(SolverFields& self);
