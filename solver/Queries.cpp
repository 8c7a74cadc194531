#include "SolverState.h"
#include "ZevraSparse.h"

#include <algorithm>
#include <cmath>

// What an object can tell about its analysis and its factor; none of these
// changes anything.

bool ZevraSparse::IsAnalyzed() const { return HasAnalysis(manager); }

int ZevraSparse::FactorNonzeros() const { return factorized != 0 || IsAnalyzed() ? factorNonzeros : 0; }

int ZevraSparse::SubscriptCount() const { return factorized != 0 || IsAnalyzed() ? subscriptCount : 0; }

int ZevraSparse::FailedColumn() const
{
    const SolverRecord* record = RecordOf(manager);
    return record != nullptr ? record->failedColumn : 0;
}

// The logarithms are added in column order from 0.0, then doubled, so the
// value does not depend on how the factor was computed.
int ZevraSparse::LogDeterminant(double& value) const
{
    if (factorized == 0) {
        return InvalidArguments;
    }
    double sum = 0.0;
    for (int k = 0; k < order; ++k) {
        sum += std::log(diagonal[k]);
    }
    value = 2.0 * sum;
    return Success;
}

int ZevraSparse::GetOrdering(int length, int* ordering) const
{
    if (!IsAnalyzed() || length < order || ordering == nullptr) {
        return InvalidArguments;
    }
    std::copy(perm, perm + order, ordering);
    return Success;
}

double ZevraSparse::FactorOperations() const
{
    if (!IsAnalyzed()) {
        return 0.0;
    }
    double operations = 0.0;
    for (int k = 0; k < order; ++k) {
        const double entries = columnStart[k + 1] - columnStart[k] + 1.0;
        operations += entries * entries;
    }
    return operations;
}
