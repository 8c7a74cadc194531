#include "AllocationGroup.h"
#include "BackwardOrderStep.h"
#include "CholeskyKernels.h"
#include "SolverState.h"
#include "ZevraMathKernel.h"
#include "ZevraSparse.h"

#include <algorithm>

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

// A strip of StripRequestsFrom doubles or more (a block of 8 vectors of a
// million entries is 64 MB) no longer fits the cache: the gather then reads
// the caller's vectors in order, one stream each, and writes each row of the
// strip whole through invPerm, and both it and the scatter request the row
// StripRowsAhead entries ahead, which the hardware cannot guess (gather
// 12.8 -> 5 ms, scatter 12.9 -> 5 ms there). A smaller strip is filled row
// after row through perm, which is faster while everything stays in cache.
constexpr int StripRowsAhead = 64;
constexpr long long StripRequestsFrom = 1 << 18;

// Entry perm(i) of each source vector into row i of the strip, its vectors
// side by side, width wide. Inline, as is ScatterStrip, so that Solve's width
// of 1 is known where they copy.
inline void GatherStrip(int n, int width, const int* perm, const int* invPerm, const double* const* source,
                        double* strip)
{
    if (static_cast<long long>(n) * width < StripRequestsFrom) {
        for (int i = 0; i < n; ++i) {
            double* const entry = strip + static_cast<long long>(i) * width;
            const int old = perm[i] - 1;
            for (int r = 0; r < width; ++r) {
                entry[r] = source[r][old];
            }
        }
        return;
    }
    auto copy = [=](int old) {
        double* const entry = strip + static_cast<long long>(invPerm[old] - 1) * width;
        for (int r = 0; r < width; ++r) {
            entry[r] = source[r][old];
        }
    };
    int old = 0;
    for (; old + StripRowsAhead < n; ++old) {
        __builtin_prefetch(strip + static_cast<long long>(invPerm[old + StripRowsAhead] - 1) * width, 1);
        copy(old);
    }
    for (; old < n; ++old) {
        copy(old);
    }
}

// The inverse of GatherStrip: row invPerm(i) of the strip into entry i of
// each target vector, the targets written in order.
inline void ScatterStrip(int n, int width, const int* invPerm, const double* strip, double* const* target)
{
    auto copy = [=](int i) {
        const double* const entry = strip + static_cast<long long>(invPerm[i] - 1) * width;
        for (int r = 0; r < width; ++r) {
            target[r][i] = entry[r];
        }
    };
    int i = 0;
    if (static_cast<long long>(n) * width >= StripRequestsFrom) {
        for (; i + StripRowsAhead < n; ++i) {
            __builtin_prefetch(strip + static_cast<long long>(invPerm[i + StripRowsAhead] - 1) * width);
            copy(i);
        }
    }
    for (; i < n; ++i) {
        copy(i);
    }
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
    double* block = nullptr;
    int blockId = 0;
    const long long blockDoubles = static_cast<long long>(rhsCount) * n;
    if (!AllocateGroup(*self.manager, blockId, {{ZevraTypeEncapMemory(block), blockDoubles}})) {
        return ZevraSparse::OutOfMemory;
    }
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
