#include "CholeskyKernels.h"

#include <climits>

// The longest walk of the schedule, in columns and in runs, scaled to the
// sub-panel's targets within the budget, and the largest in entries of L:
// one pass over the run list.
PackedChainSizes SizePackedChains(const FactorStructure& structure, const ScheduleView& schedule, int targets,
                                  long long entryBudget, long long fromEntries)
{
    long long longestWalk = 0;
    long long mostRuns = 0;
    long long largestWalk = 0;  // in entries of L
    for (int k = 1; k <= structure.order; ++k) {
        long long walk = 0;
        long long walkRuns = 0;
        for (int e = schedule.runStart[k]; e < schedule.runStart[k + 1]; ++walkRuns) {
            if (schedule.runList[e] < 0) {
                walk += 1;
                e += 1;
            } else {
                walk += schedule.runList[e + 1] > 0 ? schedule.runList[e + 1] : -schedule.runList[e + 1];
                e += 2;
            }
        }
        longestWalk = walk > longestWalk ? walk : longestWalk;
        const long long entriesOfL = walk * (structure.ColumnLength(k) + 1);
        largestWalk = entriesOfL > largestWalk ? entriesOfL : largestWalk;
        mostRuns = walkRuns > mostRuns ? walkRuns : mostRuns;
    }
    const long long budget = entryBudget > longestWalk ? entryBudget : longestWalk;
    const long long entries = targets * longestWalk < budget ? targets * longestWalk : budget;
    const long long runs = targets * mostRuns < entries ? targets * mostRuns : entries;
    const long long lines = 2 * longestWalk + targets;
    PackedChainSizes sizes;
    if (targets < 1 || largestWalk < fromEntries || entries > INT_MAX / 2 || runs > INT_MAX / 2 ||
        lines > INT_MAX / 2) {
        return sizes;
    }
    sizes.targetCapacity = targets;
    sizes.entryCapacity = static_cast<int>(entries);
    sizes.runCapacity = static_cast<int>(runs);
    sizes.lineCapacity = static_cast<int>(lines);
    return sizes;
}
