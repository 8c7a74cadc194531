#include "AllocationGroup.h"
#include "CholeskyKernels.h"
#include "SolverState.h"
#include "ZevraMathKernel.h"
#include "ZevraSparse.h"

namespace {

// Gathers the right-hand sides through perm into one scratch block, solves
// them all in one forward and one backward pass over the factor, and
// scatters the solutions back through invPerm. Every gather happens before
// the solve and every scatter after it, so a vector listed twice ends up
// holding its solution.
template <class VectorAt>
int SolveInPlace(const SolverFields& self, int rhsCount, VectorAt vectorAt)
{
    const int n = self.order;
    const int* const perm = self.perm;
    const int* const invPerm = self.invPerm;
    double* block = nullptr;
    int blockId = 0;
    if (!AllocateGroup(*self.manager, blockId,
                       {{ZevraTypeEncapMemory(block), static_cast<long long>(rhsCount) * n}})) {
        return ZevraSparse::OutOfMemory;
    }
    for (int j = 0; j < rhsCount; ++j) {
        const double* source = vectorAt(j);
        double* target = block + static_cast<long long>(j) * n;
        for (int i = 0; i < n; ++i) {
            target[i] = source[perm[i] - 1];
        }
    }
    int count = rhsCount;
    SolveFactored(&self.order, &count, self.columnStart, self.factorValues, self.subscriptStart, self.subscripts,
                  self.diagonal, block);
    for (int j = 0; j < rhsCount; ++j) {
        double* target = vectorAt(j);
        const double* source = block + static_cast<long long>(j) * n;
        for (int i = 0; i < n; ++i) {
            target[i] = source[invPerm[i] - 1];
        }
    }
    return self.manager->Desallocation(blockId) == 0 ? ZevraSparse::Success : ZevraSparse::InternalFailure;
}

}  // namespace

int ZevraSparse::Solve(int length, double*& rhs)
{
    if (length < order || rhs == nullptr || factorized == 0) {
        return InvalidArguments;
    }
    if (manager == nullptr) {
        ZevraErrorTools::Create(nullptr);
        return NoManager;
    }
    double* const vector = rhs;
    const SolverFields self{manager, factorized, order, factorNonzeros, subscriptCount, perm, invPerm,
                            subscriptStart, subscripts, columnStart, factorValues, diagonal};
    return SolveInPlace(self, 1, [vector](int) { return vector; });
}

int ZevraSparse::MultiSolve(int length, int rhsCount, char**& rhsList)
{
    if (length < order || rhsCount < 1 || rhsList == nullptr || factorized == 0) {
        return InvalidArguments;
    }
    char** const list = rhsList;
    for (int j = 0; j < rhsCount; ++j) {
        if (list[j] == nullptr) {
            return InvalidArguments;
        }
    }
    if (manager == nullptr) {
        ZevraErrorTools::Create(nullptr);
        return NoManager;
    }
    const SolverFields self{manager, factorized, order, factorNonzeros, subscriptCount, perm, invPerm,
                            subscriptStart, subscripts, columnStart, factorValues, diagonal};
    return SolveInPlace(self, rhsCount, [list](int j) { return reinterpret_cast<double*>(list[j]); });
}
