#include "CholeskyKernels.h"

#include "SparseBlas.h"

// LoadValues for the pattern whose slots RecordEntrySlots recorded: the
// factor values are zeroed, then every entry goes to its slot in position
// order, so where several share one the last wins, as in LoadValues.
void LoadValuesBySlots(int* factorNonzeros, int* entries, int* slots, double* values, double* factorValues,
                       double* diagonal)
{
    int stride = 1;
    e_dzero(factorNonzeros, factorValues, &stride);
    double* const factor = factorValues - 1;
    double* const diag = diagonal - 1;
    const int count = *entries;
    for (int p = 0; p < count; ++p) {
        const int slot = slots[p];
        if (slot > 0) {
            factor[slot] = values[p];
        } else {
            diag[-slot] = values[p];
        }
    }
}
