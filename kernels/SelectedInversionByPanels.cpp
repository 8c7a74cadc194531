#include "FactorPartKernels.h"

#include "PanelInversionPasses.h"

#ifdef ZEVRA_FOUR_DOUBLE_VECTORS
void SelectedInversionOnFourDoubles(const FactorStorage& factor, const InverseOnStructure& inverse,
                                    const PanelInversionWork& work);
#endif

// The baseline build, or the AVX2 one where wideVectors asks for it and this
// build has it; the same bits either way.
void SelectedInversionByPanels(const FactorStorage& factor, const InverseOnStructure& inverse,
                               const PanelInversionWork& work, int wideVectors)
{
#ifdef ZEVRA_FOUR_DOUBLE_VECTORS
    if (wideVectors >= 1) {
        SelectedInversionOnFourDoubles(factor, inverse, work);
        return;
    }
#endif
    static_cast<void>(wideVectors);
    InvertByPanels(factor, inverse, work);
}
