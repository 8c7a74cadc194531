#pragma once

#include "ZevraScratchBlock.h"
#include "ZevraTypeEncapMemory.h"

#include <atomic>
#include <cstddef>
#include <mutex>

// Owner of every array of a solver object. Arrays are handed out in allocation
// groups: one Allocation call makes up to eleven arrays in one block, and the
// group is released as a whole, by id, or with every other group when the
// manager is deleted. Nothing here throws.
//
// The constructor's argument is the most groups the manager holds at once;
// an Allocation beyond it is refused. Ids are positive. A group may be attached to an earlier group: pass the
// negated id of that group in `id` when allocating. Desallocation(id) releases
// one group; Desallocation(-id) releases the group together with every group
// attached to it, and leaves all other groups as they are.
//
// The manager also counts the solver objects that share it (copy assignment
// shares a factorization), so that the last one deletes it; keeps one
// pointer for its owner (the solver's record of what it holds, itself memory
// of one of the groups); and carries a fault plan that tests use to refuse a
// chosen allocation or fail a chosen release; the plan costs one comparison
// per call when unused.
//
// Objects that share a manager may run on different threads at once, so the
// groups, the fault plan and the reference count are safe to use
// concurrently: group operations take the manager's lock, the count is
// atomic. The attachment is written only by an owner that holds the manager
// alone.
class ZevraMemoryManager {
public:
    static constexpr int SlotCount = 11;

    explicit ZevraMemoryManager(int groupLimit);
    virtual ~ZevraMemoryManager();

    ZevraMemoryManager(const ZevraMemoryManager&) = delete;
    ZevraMemoryManager& operator=(const ZevraMemoryManager&) = delete;

    // Makes one group: for every bound handle an array of that many elements,
    // 64-byte aligned, whose address goes into the bound variable; writes the
    // group's id. Returns 0 on success; nonzero (and nothing written) for a
    // negative count, a count on an unbound handle, or memory that cannot be had.
    long Allocation(int& id,
                    ZevraTypeEncapMemory h1, int c1, ZevraTypeEncapMemory h2, int c2,
                    ZevraTypeEncapMemory h3, int c3, ZevraTypeEncapMemory h4, int c4,
                    ZevraTypeEncapMemory h5, int c5, ZevraTypeEncapMemory h6, int c6,
                    ZevraTypeEncapMemory h7, int c7, ZevraTypeEncapMemory h8, int c8,
                    ZevraTypeEncapMemory h9, int c9, ZevraTypeEncapMemory h10, int c10,
                    ZevraTypeEncapMemory h11, int c11);

    // Releases a group (and, for a negated id, the groups attached to it).
    // Returns 0 on success, nonzero for an id that names no live group.
    long Desallocation(int id);

    // Fills block with scratch memory of one call, outside the group table,
    // so that any number of objects sharing the manager can hold such blocks
    // at once; the fault plan refuses it as it refuses an Allocation. Returns
    // 0 on success, nonzero (block holding nothing) otherwise.
    long Scratch(std::size_t bytes, ZevraScratchBlock& block);

    int GroupCount() const;
    std::size_t BytesHeld() const;

    // Sharing between solver objects.
    void AddReference() { references_.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; returns the number left. The release ordering
    // makes every use of the groups by the dropping object happen before the
    // deletion by whichever object drops the last reference.
    int DropReference() { return references_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    bool IsShared() const { return references_.load(std::memory_order_acquire) > 1; }

    // The owner's pointer, null until attached; the manager never reads it.
    void Attach(void* record) { attachment_ = record; }
    void* Attachment() const { return attachment_; }

    // Fault plan: the k-th Allocation (or Desallocation) from now on fails,
    // counting from 1; 0 cancels the plan.
    void RefuseAllocation(int k);
    void FailRelease(int k);

private:
    struct Group;

    long AllocateGroup(int& id, const ZevraTypeEncapMemory* handles, const int* counts);
    int NextFreeId();
    Group* Find(int id) const;
    void Unlink(Group* group);
    static bool PlannedFault(int& countdown);
    // Whether the list of groups is what the counts say: linked both ways,
    // groupCount_ groups of distinct positive ids, at most the limit, of
    // bytesHeld_ bytes in all, each attached to no group or to a live one.
    bool GroupTableHolds() const;

    mutable std::mutex lock_;
    int groupLimit_;
    Group* first_ = nullptr;
    int groupCount_ = 0;
    int lastId_ = 0;
    std::size_t bytesHeld_ = 0;
    std::atomic<int> references_{1};
    void* attachment_ = nullptr;
    int allocationsUntilRefusal_ = 0;
    int releasesUntilFailure_ = 0;
};
