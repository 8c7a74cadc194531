#include "AllocationGroup.h"
#include "FactorPartKernels.h"
#include "SolverState.h"
#include "StripCopy.h"
#include "ZevraMathKernel.h"
#include "ZevraSparse.h"

#include <algorithm>

// The solves with the parts of P A P^T = L L^T one at a time, and the
// products with L and L^T. The passes are those of Solve, the same
// operations in the same order, so chaining SystemP, SystemL, SystemLt and
// SystemPt gives Solve's bits.

namespace {

bool IsPartialSystem(int system)
{
    return system >= ZevraSparse::SystemL && system <= ZevraSparse::SystemPt;
}

// D y = b in place. A Cholesky factor's D is the identity, so the vector
// stays as it is; this is the one place where the D of an L D L^T factor
// enters the systems D, LD and DLt.
void SolveWithD(const FactorStorage&, double*) {}

// One system other than A on a vector in the factor's numbering; SystemP and
// SystemPt only move entries, which the copies into and out of the block do.
void SolveInFactorOrder(const FactorStorage& factor, int system, double* vector)
{
    switch (system) {
    case ZevraSparse::SystemL:
        SubstituteForward(factor, vector);
        break;
    case ZevraSparse::SystemLt:
        SubstituteBackward(factor, vector);
        break;
    case ZevraSparse::SystemD:
        SolveWithD(factor, vector);
        break;
    case ZevraSparse::SystemLD:  // y = D^-1 L^-1 b
        SubstituteForward(factor, vector);
        SolveWithD(factor, vector);
        break;
    case ZevraSparse::SystemDLt:  // y = L^-T D^-1 b
        SolveWithD(factor, vector);
        SubstituteBackward(factor, vector);
        break;
    default:
        break;
    }
}

// Copies the vectors into one scratch block (through perm for SystemP),
// solves each there and copies them back (through invPerm for SystemPt).
// Every copy in comes before the solves and every copy out after them, so a
// vector listed twice ends up holding its solution, as with MultiSolve.
template <class VectorAt>
int SolvePartsInBlock(const SolverFields& self, int system, int rhsCount, VectorAt vectorAt)
{
    const int n = self.order;
    double* block = nullptr;
    int blockId = 0;
    if (!AllocateGroup(*self.manager, blockId, {{ZevraTypeEncapMemory(block), static_cast<long long>(rhsCount) * n}})) {
        return ZevraSparse::OutOfMemory;
    }
    const FactorStorage factor{n, self.factorNonzeros, self.subscriptCount, self.perm, self.invPerm,
                               self.subscriptStart, self.subscripts, self.columnStart, self.factorValues,
                               self.diagonal};
    for (int r = 0; r < rhsCount; ++r) {
        const double* const source = vectorAt(r);
        double* const vector = block + static_cast<long long>(r) * n;
        if (system == ZevraSparse::SystemP) {
            GatherStrip(n, 1, self.perm, self.invPerm, &source, vector);
        } else {
            std::copy(source, source + n, vector);
        }
    }
    for (int r = 0; r < rhsCount; ++r) {
        SolveInFactorOrder(factor, system, block + static_cast<long long>(r) * n);
    }
    for (int r = 0; r < rhsCount; ++r) {
        const double* const vector = block + static_cast<long long>(r) * n;
        double* const target = vectorAt(r);
        if (system == ZevraSparse::SystemPt) {
            ScatterStrip(n, 1, self.invPerm, vector, &target);
        } else {
            std::copy(vector, vector + n, target);
        }
    }
    return self.manager->Desallocation(blockId) == 0 ? ZevraSparse::Success : ZevraSparse::InternalFailure;
}

}  // namespace

int ZevraSparse::SolveSystem(int system, int length, double*& rhs)
{
    if (system == SystemA) {
        return Solve(length, rhs);
    }
    if (!IsPartialSystem(system) || length < order || rhs == nullptr || factorized == 0) {
        return InvalidArguments;
    }
    double* const vector = rhs;
    if (system != SystemP && system != SystemPt) {
        // One vector, in place: no scratch.
        const FactorStorage factor{order, factorNonzeros, subscriptCount, perm, invPerm,
                                   subscriptStart, subscripts, columnStart, factorValues, diagonal};
        SolveInFactorOrder(factor, system, vector);
        return Success;
    }
    if (manager == nullptr) {
        ZevraErrorTools::Create(nullptr);
        return NoManager;
    }
    const SolverFields self{manager, factorized, order, factorNonzeros, subscriptCount, perm, invPerm,
                            subscriptStart, subscripts, columnStart, factorValues, diagonal};
    return SolvePartsInBlock(self, system, 1, [vector](int) { return vector; });
}

int ZevraSparse::MultiSolveSystem(int system, int length, int rhsCount, char**& rhsList)
{
    if (system == SystemA) {
        return MultiSolve(length, rhsCount, rhsList);
    }
    if (!IsPartialSystem(system) || length < order || rhsCount < 1 || rhsList == nullptr || factorized == 0) {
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
    return SolvePartsInBlock(self, system, rhsCount, [list](int j) { return reinterpret_cast<double*>(list[j]); });
}

// In place on the caller's vector, in the factor's numbering: no scratch.
int ZevraSparse::MultiplyFactor(int system, int length, double*& vector)
{
    if ((system != SystemL && system != SystemLt) || length < order || vector == nullptr || factorized == 0) {
        return InvalidArguments;
    }
    const FactorStorage factor{order, factorNonzeros, subscriptCount, perm, invPerm,
                               subscriptStart, subscripts, columnStart, factorValues, diagonal};
    if (system == SystemL) {
        MultiplyByFactor(factor, vector);
    } else {
        MultiplyByFactorTransposed(factor, vector);
    }
    return Success;
}
