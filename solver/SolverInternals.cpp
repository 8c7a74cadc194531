/*
 * Reads and writes the private fields of a solver object from outside its class, through member
 * pointers that explicit template instantiations hand out. Each accessor picks a field by passing
 * its tag to Get and applies the returned pointer to the object. SetKernelChoice goes further: it
 * follows the manager to the solver record attached there, creating one if needed, and stores the
 * choice in it.
 */
#include "SolverInternals.h"

#include "AllocationGroup.h"
#include "SolverState.h"

#include <new>

namespace {

// Pointers to the private fields. An explicit instantiation may name private
// members (access is not checked there), so instantiating Expose with a
// member pointer defines the friend Get for that field's tag, and Get(tag)
// hands the pointer out. This is the only place that does it.
template <class Tag, typename Tag::Type Member>
struct Expose {
    friend typename Tag::Type Get(Tag) { return Member; }
};

// Several fields share one Type, such as the four ints, so the pointer type alone cannot tell them
// apart; the distinct derived tag does, and argument-dependent lookup finds its friend Get.
template <class T>
struct FieldTag {
    using Type = T ZevraSparse::*;
};

// One tag per field, so each Get overload names one member.
struct ManagerTag : FieldTag<ZevraMemoryManager*> { friend Type Get(ManagerTag); };
struct FactorizedTag : FieldTag<int> { friend Type Get(FactorizedTag); };
struct OrderTag : FieldTag<int> { friend Type Get(OrderTag); };
struct FactorNonzerosTag : FieldTag<int> { friend Type Get(FactorNonzerosTag); };
struct SubscriptCountTag : FieldTag<int> { friend Type Get(SubscriptCountTag); };
struct PermTag : FieldTag<int*> { friend Type Get(PermTag); };
struct InvPermTag : FieldTag<int*> { friend Type Get(InvPermTag); };
struct SubscriptStartTag : FieldTag<int*> { friend Type Get(SubscriptStartTag); };
struct SubscriptsTag : FieldTag<int*> { friend Type Get(SubscriptsTag); };
struct ColumnStartTag : FieldTag<int*> { friend Type Get(ColumnStartTag); };
struct FactorValuesTag : FieldTag<double*> { friend Type Get(FactorValuesTag); };
struct DiagonalTag : FieldTag<double*> { friend Type Get(DiagonalTag); };

// These instantiations define the Get functions the tags only declare. A new field needs both a
// tag and a line here, and the tag's type must match the field's or the instantiation does not
// compile.
template struct Expose<ManagerTag, &ZevraSparse::manager>;
template struct Expose<FactorizedTag, &ZevraSparse::factorized>;
template struct Expose<OrderTag, &ZevraSparse::order>;
template struct Expose<FactorNonzerosTag, &ZevraSparse::factorNonzeros>;
template struct Expose<SubscriptCountTag, &ZevraSparse::subscriptCount>;
template struct Expose<PermTag, &ZevraSparse::perm>;
template struct Expose<InvPermTag, &ZevraSparse::invPerm>;
template struct Expose<SubscriptStartTag, &ZevraSparse::subscriptStart>;
template struct Expose<SubscriptsTag, &ZevraSparse::subscripts>;
template struct Expose<ColumnStartTag, &ZevraSparse::columnStart>;
template struct Expose<FactorValuesTag, &ZevraSparse::factorValues>;
template struct Expose<DiagonalTag, &ZevraSparse::diagonal>;

}  // namespace

ZevraMemoryManager* ZevraSparseInternals::Manager(const ZevraSparse& s) { return s.*Get(ManagerTag()); }

// Stores the bare pointer: no reference is added or dropped, and the other fields stay as they
// were.
void ZevraSparseInternals::SetManager(ZevraSparse& s, ZevraMemoryManager* m) { s.*Get(ManagerTag()) = m; }

int ZevraSparseInternals::Factorized(const ZevraSparse& s) { return s.*Get(FactorizedTag()); }

// The result holds the object's own array pointers, not copies of the arrays.
FactorStorage ZevraSparseInternals::Storage(const ZevraSparse& s)
{
    FactorStorage f;
    f.order = s.*Get(OrderTag());
    f.factorNonzeros = s.*Get(FactorNonzerosTag());
    f.subscriptCount = s.*Get(SubscriptCountTag());
    f.perm = s.*Get(PermTag());
    f.invPerm = s.*Get(InvPermTag());
    f.subscriptStart = s.*Get(SubscriptStartTag());
    f.subscripts = s.*Get(SubscriptsTag());
    f.columnStart = s.*Get(ColumnStartTag());
    f.factorValues = s.*Get(FactorValuesTag());
    f.diagonal = s.*Get(DiagonalTag());
    return f;
}

bool ZevraSparseInternals::SetKernelChoice(ZevraSparse& s, const KernelChoice& choice)
{
    ZevraMemoryManager* const manager = Manager(s);
    if (manager == nullptr) {
        return false;
    }
    SolverRecord* record = RecordOf(manager);
    if (record == nullptr) {
        unsigned char* recordBytes = nullptr;
        int unusedId = 0;
        if (!AllocateGroup(*manager, unusedId,
                           {{ZevraTypeEncapMemory(recordBytes), static_cast<long long>(sizeof(SolverRecord))}})) {
            return false;
        }
        // The member defaults leave analysed at 0, so HasAnalysis still answers false although a
        // record now exists.
        record = new (recordBytes) SolverRecord();
        manager->Attach(record);
    }
    // An existing record keeps everything else, its analysis included.
    record->kernelChoice = choice;
    return true;
}
