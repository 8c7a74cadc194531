#include "PackedChainWide.h"
#include "PackedChainPasses.h"

// Built for AVX2; in the library only where the compiler targets x86-64 and
// takes the flag (ZEVRA_FOUR_DOUBLE_VECTORS).
namespace {

struct FourDoubles {
    typedef double Wide __attribute__((vector_size(32)));
};

}  // namespace

int FactorNestedChainOnFourDoubles(const FactorStructure& structure, const FactorValuesView& values,
                                   const ScheduleView& schedule, int first, int last, const PackedChainWork& work)
{
    return FactorNestedChainOn<FourDoubles>(structure, values, schedule, first, last, work);
}
