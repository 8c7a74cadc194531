#include "CholeskyKernels.h"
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
    // object's own manager.
    int unplaced = 0;
    CountUnplacedEntries(&order, colptr, rowind, invPerm, columnStart, subscriptStart, subscripts, &unplaced);
    if (unplaced != 0) {
        return InvalidArguments;
    }
    const int result = TakeOwnAnalysis(self);
    if (result != Success) {
        return result;
    }
    return FactorValues(self, colptr, rowind, values);
}
