#include "CholeskyKernels.h"
#include "EntrySlotStep.h"
#include "InputCheck.h"
#include "NumericStep.h"
#include "ZevraSparse.h"

// The numeric factorization alone, on the structure of the last analysis.
// Every refusal comes before anything changes, so a factorized object goes
// on solving with its factor; a shared analysis is first copied, so the
// objects that share it keep theirs.
int ZevraSparse::Refactorize(int n, int nnz, int* colptr, int* rowind, double* values)
{
    const int refusal = CheckFactorArguments(n, nnz, colptr, rowind, values);
    if (refusal != Success) {
        return refusal;
    }
    if (!HasAnalysis(manager) || n != order) {
        return InvalidArguments;
    }
    SolverFields self{manager, factorized, order, factorNonzeros, subscriptCount, perm, invPerm,
                      subscriptStart, subscripts, columnStart, factorValues, diagonal};
    if (!manager->IsShared()) {
        return RefactorOwnValues(self, nnz, colptr, rowind, values);
    }
    // A shared analysis is checked by searching each entry's column, which
    // needs no work memory: the work group comes after the copy, from the
    // object's own manager. The analysed pattern itself needs no check, and
    // the copy takes its slots along.
    const bool keptPattern = IsKeptPattern(RecordOf(manager)->entrySlots, order, nnz, colptr, rowind);
    if (!keptPattern) {
        const UpperTriangle pattern{order, colptr, rowind, nullptr};
        if (CountUnplacedEntries(pattern, StorageOf(self).Structure()) != 0) {
            return InvalidArguments;
        }
    }
    const int result = TakeOwnAnalysis(self);
    if (result != Success) {
        return result;
    }
    if (keptPattern) {
        return RefactorOwnValues(self, nnz, colptr, rowind, values);
    }
    return FactorValues(self, colptr, rowind, values);
}
