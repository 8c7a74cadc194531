#include "PackedChainWide.h"
#include "PackedChainPasses.h"

// Built for AVX-512 (AVX512F); in the library only where the compiler
// targets x86-64 and takes the flag (ZEVRA_EIGHT_DOUBLE_VECTORS).
namespace {

struct EightDoubles {
    typedef double Wide __attribute__((vector_size(64)));
};

}  // namespace

int FactorNestedChainOnEightDoubles(const FactorStructure& structure, const FactorValuesView& values,
                                    const ScheduleView& schedule, int first, int last, const PackedChainWork& work)
{
    return FactorNestedChainOn<EightDoubles>(structure, values, schedule, first, last, work);
}
