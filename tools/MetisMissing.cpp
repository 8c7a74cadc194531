// zevra-solve built without METIS: --ordering metis is refused.

#include "SolveOrdering.h"

bool MetisAvailable() { return false; }

bool MetisOrdering(const MatrixMarketMatrix&, std::vector<int>&) { return false; }
