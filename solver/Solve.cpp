#include "AllocationGroup.h"
#include "CholeskyKernels.h"
#include "ZevraMathKernel.h"
#include "ZevraSparse.h"

// Gathers the right-hand sides through perm into one scratch block, solves
// them all in one forward and one backward pass over the factor, and
// scatters the solutions back through invPerm. Every gather happens before
// the solve and every scatter after it, so a vector listed twice ends up
// holding its solution.
template <class VectorAt>
int ZevraSparse::SolveInPlace(int rhsCount, VectorAt vectorAt)
{
    const int n = order;
    double* block = nullptr;
    int blockId = 0;
    if (!AllocateGroup(*manager, blockId, {{ZevraTypeEncapMemory(block), static_cast<long long>(rhsCount) * n}})) {
        return OutOfMemory;
    }
    for (int j = 0; j < rhsCount; ++j) {
        const double* source = vectorAt(j);
        double* target = block + static_cast<long long>(j) * n;
        for (int i = 0; i < n; ++i) {
            target[i] = source[perm[i] - 1];
        }
    }
    int count = rhsCount;
    SolveFactored(&order, &count, columnStart, factorValues, subscriptStart, subscripts, diagonal, block);
    for (int j = 0; j < rhsCount; ++j) {
        double* target = vectorAt(j);
        const double* source = block + static_cast<long long>(j) * n;
        for (int i = 0; i < n; ++i) {
            target[i] = source[invPerm[i] - 1];
        }
    }
    return manager->Desallocation(blockId) == 0 ? Success : InternalFailure;
}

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
    return SolveInPlace(1, [vector](int) { return vector; });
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
    return SolveInPlace(rhsCount, [list](int j) { return reinterpret_cast<double*>(list[j]); });
}
