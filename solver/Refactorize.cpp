#include "CholeskyKernels.h"
#include "EntrySlotStep.h"
#include "InputCheck.h"
#include "NumericStep.h"
#include "ZevraSparse.h"

#include <cmath>

namespace {

// The numeric factorization alone, on the structure of the last analysis,
// with shift added to the diagonal as the values are loaded. Every refusal
// comes before anything changes, so a factorized object goes on solving with
// its factor; a shared analysis is first copied, so the objects that share
// it keep theirs.
int RefactorizeValues(SolverFields& self, int n, int nnz, int* colptr, int* rowind, double* values, double shift)
{
    const int refusal = CheckFactorArguments(n, nnz, colptr, rowind, values);
    if (refusal != ZevraSparse::Success) {
        return refusal;
    }
    if (!std::isfinite(shift) || !HasAnalysis(self.manager) || n != self.order) {
        return ZevraSparse::InvalidArguments;
    }
    if (!self.manager->IsShared()) {
        return RefactorOwnValues(self, nnz, colptr, rowind, values, shift);
    }
    // A shared analysis is checked by searching each entry's column, which
    // needs no work memory: the work group comes after the copy, from the
    // object's own manager. The analysed pattern itself needs no check, and
    // the copy takes its slots along.
    const bool keptPattern = IsKeptPattern(RecordOf(self.manager)->entrySlots, self.order, nnz, colptr, rowind);
    if (!keptPattern) {
        const UpperTriangle pattern{self.order, colptr, rowind, nullptr};
        if (CountUnplacedEntries(pattern, StorageOf(self).Structure()) != 0) {
            return ZevraSparse::InvalidArguments;
        }
    }
    const int result = TakeOwnAnalysis(self);
    if (result != ZevraSparse::Success) {
        return result;
    }
    if (keptPattern) {
        return RefactorOwnValues(self, nnz, colptr, rowind, values, shift);
    }
    return FactorValues(self, colptr, rowind, values, shift);
}

}  // namespace

int ZevraSparse::Refactorize(int n, int nnz, int* colptr, int* rowind, double* values)
{
    SolverFields self{manager, factorized, order, factorNonzeros, subscriptCount, perm, invPerm,
                      subscriptStart, subscripts, columnStart, factorValues, diagonal};
    return RefactorizeValues(self, n, nnz, colptr, rowind, values, 0.0);
}

int ZevraSparse::RefactorizeShifted(int n, int nnz, int* colptr, int* rowind, double* values, double shift)
{
    SolverFields self{manager, factorized, order, factorNonzeros, subscriptCount, perm, invPerm,
                      subscriptStart, subscripts, columnStart, factorValues, diagonal};
    return RefactorizeValues(self, n, nnz, colptr, rowind, values, shift);
}
