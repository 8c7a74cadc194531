#include "FactorPartKernels.h"

#include "PanelInversionPasses.h"

// SelectedInversionByPanels built for AVX2; in the library only where the
// compiler targets x86-64 and takes the flag (ZEVRA_FOUR_DOUBLE_VECTORS),
// called only where the processor runs it.
void SelectedInversionOnFourDoubles(const FactorStorage& factor, const InverseOnStructure& inverse,
                                    const PanelInversionWork& work);

void SelectedInversionOnFourDoubles(const FactorStorage& factor, const InverseOnStructure& inverse,
                                    const PanelInversionWork& work)
{
    InvertByPanels(factor, inverse, work);
}
