#include "BackwardOrderStep.h"
#include "CholeskyKernels.h"
#include "SolverState.h"
#include "StripCopy.h"
#include "ZevraMathKernel.h"
#include "ZevraSparse.h"

#include <algorithm>
#include <climits>

namespace {

// The one place that chooses the solve kernel (KernelPolicy.h): where the
// backward pass is ordered (backwardOrder not null) or two or more vectors go
// side by side, the interleaved kernel on the widest vectors the processor
// has; a single vector of short columns through the column kernel. All give
// the bits of solving each vector alone with the column kernel.
void SolveStrip(const SolverFields& self, int width, const int* backwardOrder, double* strip)
{
    if (width == 1 && backwardOrder == nullptr) {
        SolveFactored(&self.order, &width, self.columnStart, self.factorValues, self.subscriptStart, self.subscripts,
                      self.diagonal, strip);
        return;
    }
    const FactorStorage storage = StorageOf(self);
    const int vectors = SolveVectors(RecordOf(self.manager)->kernelChoice, InterleavedSolveVectors());
    SolveFactoredInterleaved(storage.Structure(), storage.Values(), width, vectors, backwardOrder, strip);
}

// Gathers the right-hand sides through perm into one scratch block, solves
// them, and scatters the solutions back through invPerm. The block holds
// strips of up to MaxInterleavedRhs vectors stored side by side (entry i of
// the strip's vector r at (i - 1) * width + r - 1), so the gather and the
// scatter also transpose, and each strip is solved in one forward and one
// backward pass over the factor, the backward one in the order the analysis
// kept for it where that pays (BackwardOrderStep.h). Every gather happens
// before the solves and every scatter after them, so a vector listed twice
// ends up holding its solution.
template <class VectorAt>
int SolveInPlace(const SolverFields& self, int rhsCount, VectorAt vectorAt)
{
    const int n = self.order;
    const int* const invPerm = self.invPerm;
    // The block is the call's own, outside the manager's group table, so
    // that any number of objects sharing the factorization solve at once.
    const long long blockDoubles = static_cast<long long>(rhsCount) * n;
    ZevraScratchBlock scratch;
    if (blockDoubles > INT_MAX ||
        self.manager->Scratch(static_cast<std::size_t>(blockDoubles) * sizeof(double), scratch) != 0) {
        return ZevraSparse::OutOfMemory;
    }
    double* const block = scratch.As<double>();
    for (int firstRhs = 0; firstRhs < rhsCount; firstRhs += MaxInterleavedRhs) {
        const int width = std::min(MaxInterleavedRhs, rhsCount - firstRhs);
        double* const strip = block + static_cast<long long>(firstRhs) * n;
        const double* source[MaxInterleavedRhs];
        for (int r = 0; r < width; ++r) {
            source[r] = vectorAt(firstRhs + r);
        }
        GatherStrip(n, width, self.perm, invPerm, source, strip);
    }
    for (int firstRhs = 0; firstRhs < rhsCount; firstRhs += MaxInterleavedRhs) {
        const int width = std::min(MaxInterleavedRhs, rhsCount - firstRhs);
        SolveStrip(self, width, BackwardOrderForStrip(self, width), block + static_cast<long long>(firstRhs) * n);
    }
    for (int firstRhs = 0; firstRhs < rhsCount; firstRhs += MaxInterleavedRhs) {
        const int width = std::min(MaxInterleavedRhs, rhsCount - firstRhs);
        const double* const strip = block + static_cast<long long>(firstRhs) * n;
        double* target[MaxInterleavedRhs];
        for (int r = 0; r < width; ++r) {
            target[r] = vectorAt(firstRhs + r);
        }
        ScatterStrip(n, width, invPerm, strip, target);
    }
    return ZevraSparse::Success;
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
