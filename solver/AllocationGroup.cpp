/*
 * Turns a list of arrays into the manager's fixed-slot allocation call, checking the whole list
 * first so that a refusal here leaves manager and id untouched.
 */
#include "AllocationGroup.h"

#include <climits>

bool AllocateGroup(ZevraMemoryManager& manager, int& id, std::initializer_list<GroupArray> arrays)
{
    if (arrays.size() > static_cast<std::size_t>(ZevraMemoryManager::SlotCount)) {
        return false;
    }
    ZevraTypeEncapMemory handles[ZevraMemoryManager::SlotCount];
    int counts[ZevraMemoryManager::SlotCount] = {};
    int slot = 0;
    for (const GroupArray& array : arrays) {
        // Must come before the narrowing cast: n + 1LL with n = 2147483647 gives 2147483648, which
        // no int holds.
        if (array.count < 0 || array.count > INT_MAX) {
            return false;
        }
        handles[slot] = array.handle;
        counts[slot] = static_cast<int>(array.count);
        ++slot;
    }
    // Slots 0 to 10 are written out by hand, so this call must change together with SlotCount.
    return manager.Allocation(id, handles[0], counts[0], handles[1], counts[1], handles[2], counts[2], handles[3],
                              counts[3], handles[4], counts[4], handles[5], counts[5], handles[6], counts[6],
                              handles[7], counts[7], handles[8], counts[8], handles[9], counts[9], handles[10],
                              counts[10]) == 0;
}
