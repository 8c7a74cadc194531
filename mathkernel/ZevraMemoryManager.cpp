/*
 * Carves each allocation group out of one aligned block that starts with a Group header, and keeps
 * the live blocks in a doubly linked list, newest first. The public group operations take lock_
 * and then work through private helpers that expect it to be held already. The mutex is not
 * recursive, so a helper must not call back into a public method. The group and byte totals change
 * together with the list, which is what GroupTableHolds verifies in checked builds.
 */
#include "ZevraMemoryManager.h"

#include "ZevraAssert.h"
#include "ZevraScratchBlock.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t Alignment = 64;

// Rounds up to a multiple of 64: 1 gives 64, 64 stays 64, 65 gives 128. Zero stays 0, so an empty
// array takes no room and its address equals that of the next array.
std::size_t RoundUp(std::size_t bytes) { return (bytes + Alignment - 1) / Alignment * Alignment; }

}  // namespace

// Header of one group's block; the arrays follow it, each on a 64-byte boundary.
struct ZevraMemoryManager::Group {
    int id;
    int parentId;  // 0 when the group is attached to no other
    // Size of the whole block, header included, so that Unlink subtracts exactly what
    // AllocateGroup added.
    std::size_t bytes;
    Group* previous;
    Group* next;
};

const ZevraTypeEncapMemory ZevraTypeEncapMemory::EmptyEncapMem{};

ZevraMemoryManager::ZevraMemoryManager(int groupLimit) : groupLimit_(groupLimit) {}

// Takes no lock, so no other thread may still be using the manager. One free per group returns the
// header and its arrays together.
ZevraMemoryManager::~ZevraMemoryManager()
{
    while (first_ != nullptr) {
        Group* next = first_->next;
        std::free(first_);
        first_ = next;
    }
}

long ZevraMemoryManager::Allocation(int& id,
                                    ZevraTypeEncapMemory h1, int c1, ZevraTypeEncapMemory h2, int c2,
                                    ZevraTypeEncapMemory h3, int c3, ZevraTypeEncapMemory h4, int c4,
                                    ZevraTypeEncapMemory h5, int c5, ZevraTypeEncapMemory h6, int c6,
                                    ZevraTypeEncapMemory h7, int c7, ZevraTypeEncapMemory h8, int c8,
                                    ZevraTypeEncapMemory h9, int c9, ZevraTypeEncapMemory h10, int c10,
                                    ZevraTypeEncapMemory h11, int c11)
{
    const ZevraTypeEncapMemory handles[SlotCount] = {h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11};
    const int counts[SlotCount] = {c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11};
    std::lock_guard<std::mutex> hold(lock_);
    return AllocateGroup(id, handles, counts);
}

long ZevraMemoryManager::AllocateGroup(int& id, const ZevraTypeEncapMemory* handles, const int* counts)
{
    // The fault plan is tested first, so a call that the group limit would refuse still counts
    // toward it. Every refusal comes before the first write to id or to a bound variable.
    if (PlannedFault(allocationsUntilRefusal_) || groupCount_ >= groupLimit_) {
        return 1;
    }
    // Layout of the block: header, then every array rounded up to the alignment.
    // Counts are at most INT_MAX and elements at most 8 bytes, so the sum of
    // eleven arrays stays far below the range of a 64-bit size.
    std::size_t total = RoundUp(sizeof(Group));
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (counts[slot] < 0 || (!handles[slot].IsBound() && counts[slot] != 0)) {
            return 1;
        }
        total += RoundUp(static_cast<std::size_t>(counts[slot]) * handles[slot].ElementSize());
    }
    void* block = AllocateAlignedBlock(total);
    if (block == nullptr) {
        return 1;
    }

    Group* group = static_cast<Group*>(block);
    // Only a negated id of a live group attaches: -3 gives parent 3 while group 3 exists, and
    // otherwise the new group is independent. This must be read before id is overwritten below.
    const int parent = (id < 0 && Find(-id) != nullptr) ? -id : 0;
    group->id = NextFreeId();
    group->parentId = parent;
    group->bytes = total;
    group->previous = nullptr;
    group->next = first_;
    if (first_ != nullptr) {
        first_->previous = group;
    }
    first_ = group;
    ++groupCount_;
    bytesHeld_ += total;

    char* cursor = static_cast<char*>(block) + RoundUp(sizeof(Group));
    for (int slot = 0; slot < SlotCount; ++slot) {
        handles[slot].Bind(cursor);
        // Must advance by the same expression that sized the block. Three 8-byte elements fill 24
        // bytes but move the cursor by 64.
        cursor += RoundUp(static_cast<std::size_t>(counts[slot]) * handles[slot].ElementSize());
    }
    // The arrays fill the block exactly.
    ZEVRA_ASSERT(cursor == static_cast<char*>(block) + total);
    ZEVRA_ASSERT(GroupTableHolds());
    id = group->id;
    return 0;
}

long ZevraMemoryManager::Desallocation(int id)
{
    std::lock_guard<std::mutex> hold(lock_);
    // INT_MIN is turned away because its negation does not fit in an int. A planned failure
    // returns here too, leaving the group live.
    if (PlannedFault(releasesUntilFailure_) || id == 0 || id == INT_MIN) {
        return 1;
    }
    const int target = id < 0 ? -id : id;
    Group* group = Find(target);
    if (group == nullptr) {
        return 1;
    }
    // Groups attached to the released one go with it on a negated release and
    // become independent on a plain one, so no group names a released parent.
    Group* candidate = first_;
    while (candidate != nullptr) {
        // Read before Unlink, which frees the candidate.
        Group* next = candidate->next;
        if (candidate->parentId == target) {
            if (id < 0) {
                Unlink(candidate);
            } else {
                candidate->parentId = 0;
            }
        }
        candidate = next;
    }
    Unlink(group);
    ZEVRA_ASSERT(GroupTableHolds());
    return 0;
}

long ZevraMemoryManager::Scratch(std::size_t bytes, ZevraScratchBlock& block)
{
    bool refused = false;
    {
        // The lock covers only the countdown; the memory itself is obtained after it is dropped,
        // so other threads need not wait for that.
        std::lock_guard<std::mutex> hold(lock_);
        refused = PlannedFault(allocationsUntilRefusal_);
    }
    if (refused) {
        block.Release();
        return 1;
    }
    return block.Take(bytes) ? 0 : 1;
}

int ZevraMemoryManager::GroupCount() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return groupCount_;
}

std::size_t ZevraMemoryManager::BytesHeld() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return bytesHeld_;
}

void ZevraMemoryManager::RefuseAllocation(int k)
{
    std::lock_guard<std::mutex> hold(lock_);
    allocationsUntilRefusal_ = k;
}

void ZevraMemoryManager::FailRelease(int k)
{
    std::lock_guard<std::mutex> hold(lock_);
    releasesUntilFailure_ = k;
}

int ZevraMemoryManager::NextFreeId()
{
    // Ids grow until they would pass INT_MAX, then start again at 1, skipping
    // the few that are still live.
    do {
        // Released ids are not reused before the wrap, so a stale id finds nothing until then. The
        // search ends because the limit check leaves fewer than INT_MAX groups live.
        lastId_ = lastId_ == INT_MAX ? 1 : lastId_ + 1;
    } while (Find(lastId_) != nullptr);
    return lastId_;
}

ZevraMemoryManager::Group* ZevraMemoryManager::Find(int id) const
{
    for (Group* group = first_; group != nullptr; group = group->next) {
        if (group->id == id) {
            return group;
        }
    }
    return nullptr;
}

// Also frees the block, so the caller must not touch the group or its arrays afterwards.
void ZevraMemoryManager::Unlink(Group* group)
{
    if (group->previous != nullptr) {
        group->previous->next = group->next;
    } else {
        first_ = group->next;
    }
    if (group->next != nullptr) {
        group->next->previous = group->previous;
    }
    --groupCount_;
    bytesHeld_ -= group->bytes;
    std::free(group);
}

bool ZevraMemoryManager::GroupTableHolds() const
{
    int groups = 0;
    std::size_t bytes = 0;
    const Group* previous = nullptr;
    for (const Group* group = first_; group != nullptr; group = group->next) {
        if (group->previous != previous || group->id <= 0 || group->bytes < RoundUp(sizeof(Group))) {
            return false;
        }
        // Comparing with the earlier groups alone is enough to meet every pair once.
        for (const Group* other = first_; other != group; other = other->next) {
            if (other->id == group->id) {
                return false;
            }
        }
        if (group->parentId != 0 && Find(group->parentId) == nullptr) {
            return false;
        }
        ++groups;
        bytes += group->bytes;
        previous = group;
    }
    return groups == groupCount_ && groups <= groupLimit_ && bytes == bytesHeld_;
}

bool ZevraMemoryManager::PlannedFault(int& countdown)
{
    if (countdown <= 0) {
        return false;
    }
    // With a countdown of 2, the first call leaves 1 and passes, the second reaches 0 and fails,
    // and later calls pass because 0 means no plan.
    return --countdown == 0;
}
