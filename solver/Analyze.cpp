#include "AllocationGroup.h"
#include "AnalysisSteps.h"
#include "InputCheck.h"
#include "ZevraSparse.h"

namespace {

// 3 unless ordering holds every number of 1..n once, checked with one
// scratch group of the object's manager (which it leaves as it was); 2 when
// that group cannot be had.
int CheckOrdering(ZevraMemoryManager& manager, int n, const int* ordering)
{
    int* seen = nullptr;
    int id = 0;
    if (!AllocateGroup(manager, id, {{ZevraTypeEncapMemory(seen), n}})) {
        return ZevraSparse::OutOfMemory;
    }
    for (int i = 0; i < n; ++i) {
        seen[i] = 0;
    }
    bool permutation = true;
    for (int k = 0; k < n && permutation; ++k) {
        const int old = ordering[k];
        permutation = old >= 1 && old <= n && seen[old - 1] == 0;
        if (permutation) {
            seen[old - 1] = 1;
        }
    }
    if (manager.Desallocation(id) != 0) {
        return ZevraSparse::InternalFailure;
    }
    return permutation ? ZevraSparse::Success : ZevraSparse::InvalidArguments;
}

}  // namespace

// The ordering and the symbolic factorization of Factorize, on their own,
// with the multiple minimum degree ordering or the caller's.
int ZevraSparse::Analyze(int n, int nnz, int* colptr, int* rowind, const int* ordering)
{
    int result = CheckAnalyzeArguments(n, nnz, colptr, rowind);
    if (result != Success) {
        return result;
    }
    SolverFields self{manager, factorized, order, factorNonzeros, subscriptCount, perm, invPerm,
                      subscriptStart, subscripts, columnStart, factorValues, diagonal};
    if (ordering != nullptr) {
        // An object without a manager holds nothing that a new one could lose.
        if (manager == nullptr && !ReplaceManager(self)) {
            return OutOfMemory;
        }
        result = CheckOrdering(*manager, n, ordering);
        if (result != Success) {
            return result;
        }
    }
    return AnalyzeStructure(self, n, nnz, colptr, rowind, ordering, true);
}
