#include "PackedChainPasses.h"

#include "PackedChainWide.h"

// Runs a packed chain on the widest vectors asked for that the build has;
// the portable form sums pairs of doubles. All forms give the same bits.

namespace {

struct PortableVectors {
    typedef double Wide __attribute__((vector_size(16)));
};

}  // namespace

int FactorNestedChainPacked(const FactorStructure& structure, const FactorValuesView& values,
                            const ScheduleView& schedule, int first, int last, int vectors,
                            const PackedChainWork& work)
{
#if defined(ZEVRA_EIGHT_DOUBLE_VECTORS)
    if (vectors == 2) {
        return FactorNestedChainOnEightDoubles(structure, values, schedule, first, last, work);
    }
#endif
#if defined(ZEVRA_FOUR_DOUBLE_VECTORS)
    if (vectors >= 1) {
        return FactorNestedChainOnFourDoubles(structure, values, schedule, first, last, work);
    }
#endif
    (void)vectors;
    return FactorNestedChainOn<PortableVectors>(structure, values, schedule, first, last, work);
}
