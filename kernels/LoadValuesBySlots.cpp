#include "CholeskyKernels.h"

#include "SparseBlas.h"

// LoadValues for the pattern whose slots RecordEntrySlots recorded: the
// factor values are zeroed, then every entry goes to its slot in position
// order, so where several share one the last wins, as in LoadValues.
void LoadValuesBySlots(const double* values, int entries, const int* slots, const FactorStructure& structure,
                       const FactorValuesView& factor)
{
    int stride = 1;
    e_dzero(&structure.factorNonzeros, factor.factorValues.Data(), &stride);
    for (int p = 0; p < entries; ++p) {
        const int slot = slots[p];
        if (slot > 0) {
            factor.factorValues[slot] = values[p];
        } else {
            factor.diagonal[-slot] = values[p];
        }
    }
}
