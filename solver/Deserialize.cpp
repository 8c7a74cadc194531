#include "AllocationGroup.h"
#include "BackwardOrderStep.h"
#include "EntrySlotStep.h"
#include "InputCheck.h"
#include "SavedFactorization.h"
#include "ScheduleStep.h"
#include "SolverState.h"
#include "StructureCheck.h"
#include "ZevraSparse.h"

#include <climits>
#include <cmath>
#include <new>

// Taking back a saved factorization (SavedFactorization.h). The bytes are
// checked before anything is read from them (sizes against the buffer, the
// checksum), the arrays are read into a manager of the call's own and
// checked as the kernels need them, and what the analysis derives from its
// structure is made again by the analysis's own steps. Only then does the
// object let go of what it held and take the new manager; any failure
// leaves it as it was.

namespace {

using Handle = ZevraTypeEncapMemory;

// The header's sizes, once the bytes are known to be a whole saved
// factorization of this format: 3 for anything else.
int ReadHeader(const unsigned char* bytes, long long size, saved::Sizes& sizes)
{
    if (size < saved::HeaderBytes + saved::ChecksumBytes) {
        return ZevraSparse::InvalidArguments;
    }
    for (int i = 0; i < 8; ++i) {
        if (bytes[i] != static_cast<unsigned char>(saved::Magic[i])) {
            return ZevraSparse::InvalidArguments;
        }
    }
    const std::uint32_t version = saved::Get32(bytes + 8);
    const std::uint32_t kind = saved::Get32(bytes + 12);
    sizes.flags = saved::Get32(bytes + 16);
    sizes.n = static_cast<int>(saved::Get32(bytes + 20));
    sizes.factorNonzeros = static_cast<int>(saved::Get32(bytes + 24));
    sizes.subscriptCount = static_cast<int>(saved::Get32(bytes + 28));
    sizes.keptEntries = static_cast<int>(saved::Get32(bytes + 32));
    const std::uint32_t reserved = saved::Get32(bytes + 36);
    const std::uint64_t total = saved::Get64(bytes + 40);
    const bool kept = (sizes.flags & saved::HasAnalysedPattern) != 0;
    if (version != saved::FormatVersion || kind != saved::CholeskyKind || (sizes.flags & ~saved::KnownFlags) != 0 ||
        reserved != 0 || sizes.n < 1 || sizes.n == INT_MAX || sizes.factorNonzeros < 0 ||
        sizes.factorNonzeros == INT_MAX || sizes.subscriptCount < 0 || sizes.subscriptCount == INT_MAX ||
        sizes.keptEntries < 0 || (kept ? sizes.keptEntries < sizes.n : sizes.keptEntries != 0)) {
        return ZevraSparse::InvalidArguments;
    }
    const long long expected = sizes.TotalBytes();
    if (total != static_cast<std::uint64_t>(expected) || expected > size) {
        return ZevraSparse::InvalidArguments;
    }
    const long long checked = expected - saved::ChecksumBytes;
    if (saved::Get64(bytes + checked) != saved::Checksum(bytes, checked)) {
        return ZevraSparse::InvalidArguments;
    }
    return ZevraSparse::Success;
}

// What the object takes over on success: a manager of its own and the
// arrays in it, laid out in the groups of an analysis.
struct Taken {
    ZevraMemoryManager* manager = nullptr;
    int factorized = 0;
    int order = 0;
    int factorNonzeros = 0;
    int subscriptCount = 0;
    int* perm = nullptr;
    int* invPerm = nullptr;
    int* subscriptStart = nullptr;
    int* subscripts = nullptr;
    int* columnStart = nullptr;
    double* factorValues = nullptr;
    double* diagonal = nullptr;

    SolverFields Fields()
    {
        return SolverFields{manager, factorized, order,         factorNonzeros, subscriptCount, perm,
                            invPerm, subscriptStart, subscripts, columnStart,   factorValues,   diagonal};
    }
    ~Taken() { delete manager; }
};

// The ordering and the structure: read, checked, the inverse ordering made.
int ReadStructure(Taken& t, const unsigned char*& at)
{
    const int n = t.order;
    ZevraMemoryManager& manager = *t.manager;
    unsigned char* recordBytes = nullptr;
    int unusedId = 0;
    if (!AllocateGroup(manager, unusedId,
                       {{Handle(t.perm), n}, {Handle(t.invPerm), n},
                        {Handle(recordBytes), static_cast<long long>(sizeof(SolverRecord))}}) ||
        !AllocateGroup(manager, unusedId,
                       {{Handle(t.subscriptStart), n + 1LL}, {Handle(t.subscripts), t.subscriptCount + 1LL},
                        {Handle(t.columnStart), n + 1LL}})) {
        return ZevraSparse::OutOfMemory;
    }
    manager.Attach(new (recordBytes) SolverRecord());
    at = saved::GetInts(at, t.perm, n);
    at = saved::GetInts(at, t.subscriptStart, n + 1LL);
    at = saved::GetInts(at, t.columnStart, n + 1LL);
    at = saved::GetInts(at, t.subscripts, t.subscriptCount);

    int* work[3] = {};
    int workId = 0;
    if (!AllocateGroup(manager, workId, {{Handle(work[0]), n}, {Handle(work[1]), n}, {Handle(work[2]), n}})) {
        return ZevraSparse::OutOfMemory;
    }
    const bool valid = IsPermutation(n, t.perm, work[0]) &&
                       IsFactorStructure(n, t.factorNonzeros, t.subscriptCount, t.subscriptStart, t.columnStart,
                                         t.subscripts, work[0], work[1], work[2]);
    if (manager.Desallocation(workId) != 0) {
        return ZevraSparse::InternalFailure;
    }
    if (!valid) {
        return ZevraSparse::InvalidArguments;
    }
    for (int k = 1; k <= n; ++k) {
        t.invPerm[t.perm[k - 1] - 1] = k;
    }
    return ZevraSparse::Success;
}

// The analysed pattern, read into scratch and kept with its slots as
// Analyze keeps it: it must be a pattern Analyze keeps (an upper triangle
// the input check accepts, nothing below the diagonal) and lie in the
// structure.
int ReadAnalysedPattern(Taken& t, const unsigned char*& at, int entries)
{
    const int n = t.order;
    int* colptr = nullptr;
    int* rowind = nullptr;
    int scratchId = 0;
    if (!AllocateGroup(*t.manager, scratchId, {{Handle(colptr), n + 1LL}, {Handle(rowind), entries}})) {
        return ZevraSparse::OutOfMemory;
    }
    at = saved::GetInts(at, colptr, n + 1LL);
    at = saved::GetInts(at, rowind, entries);
    int result = ZevraSparse::InvalidArguments;
    if (IsReadableUpperTriangle(n, entries, colptr, rowind, true)) {
        bool upper = true;
        for (int j = 1; j <= n && upper; ++j) {
            for (int p = colptr[j - 1]; p < colptr[j] - 1 && upper; ++p) {
                upper = rowind[p] < j;
            }
        }
        if (upper) {
            SolverFields fields = t.Fields();
            result = KeepEntrySlots(fields, entries, colptr, rowind);
            // An entry without a slot in the structure is no pattern of this analysis.
            if (result == ZevraSparse::InternalFailure || !RecordOf(t.manager)->entrySlots.Kept()) {
                result = ZevraSparse::InvalidArguments;
            }
        }
    }
    if (t.manager->Desallocation(scratchId) != 0) {
        return ZevraSparse::InternalFailure;
    }
    return result;
}

// The factor storage, with the factor's values when they were saved: the
// diagonal of L positive, every value finite.
int ReadFactor(Taken& t, const unsigned char*& at, bool withValues)
{
    int unusedId = 0;
    if (!AllocateGroup(*t.manager, unusedId,
                       {{Handle(t.diagonal), t.order}, {Handle(t.factorValues), t.factorNonzeros + 1LL}})) {
        return ZevraSparse::OutOfMemory;
    }
    if (!withValues) {
        return ZevraSparse::Success;
    }
    at = saved::GetDoubles(at, t.diagonal, t.order);
    at = saved::GetDoubles(at, t.factorValues, t.factorNonzeros);
    for (int k = 0; k < t.order; ++k) {
        if (!(t.diagonal[k] > 0.0) || !std::isfinite(t.diagonal[k])) {
            return ZevraSparse::InvalidArguments;
        }
    }
    for (int p = 0; p < t.factorNonzeros; ++p) {
        if (!std::isfinite(t.factorValues[p])) {
            return ZevraSparse::InvalidArguments;
        }
    }
    t.factorized = 1;
    return ZevraSparse::Success;
}

// Every step of taking the bytes into t, in the order of an analysis.
int Take(Taken& t, const unsigned char* bytes, const saved::Sizes& sizes)
{
    t.manager = new (std::nothrow) ZevraMemoryManager(ManagerGroupLimit);
    if (t.manager == nullptr) {
        return ZevraSparse::OutOfMemory;
    }
    t.order = sizes.n;
    t.factorNonzeros = sizes.factorNonzeros;
    t.subscriptCount = sizes.subscriptCount;
    const unsigned char* at = bytes + saved::HeaderBytes;
    int result = ReadStructure(t, at);
    SolverFields fields = t.Fields();
    if (result == ZevraSparse::Success) {
        result = RecordFactorSchedule(fields);
    }
    if (result == ZevraSparse::Success) {
        result = KeepBackwardOrder(fields);
    }
    if (result == ZevraSparse::Success && (sizes.flags & saved::HasAnalysedPattern) != 0) {
        result = ReadAnalysedPattern(t, at, sizes.keptEntries);
    }
    if (result == ZevraSparse::Success) {
        result = ReadFactor(t, at, (sizes.flags & saved::HasFactorValues) != 0);
    }
    if (result == ZevraSparse::Success) {
        RecordOf(t.manager)->analysed = 1;
    }
    return result;
}

}  // namespace

int ZevraSparse::Deserialize(const char* buffer, long long size)
{
    if (buffer == nullptr) {
        return InvalidArguments;
    }
    const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(buffer);
    saved::Sizes sizes;
    int result = ReadHeader(bytes, size, sizes);
    if (result != Success) {
        return result;
    }
    Taken t;
    result = Take(t, bytes, sizes);
    if (result != Success) {
        return result;
    }
    SolverFields self{manager, factorized, order, factorNonzeros, subscriptCount, perm, invPerm,
                      subscriptStart, subscripts, columnStart, factorValues, diagonal};
    DropManager(self);
    manager = t.manager;
    t.manager = nullptr;
    factorized = t.factorized;
    order = t.order;
    factorNonzeros = t.factorNonzeros;
    subscriptCount = t.subscriptCount;
    perm = t.perm;
    invPerm = t.invPerm;
    subscriptStart = t.subscriptStart;
    subscripts = t.subscripts;
    columnStart = t.columnStart;
    factorValues = t.factorValues;
    diagonal = t.diagonal;
    return Success;
}
