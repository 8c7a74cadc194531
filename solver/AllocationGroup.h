#pragma once

#include "ZevraMemoryManager.h"

#include <initializer_list>

// One array of an allocation group: the handle bound to the pointer that
// receives the array, and its element count. The count is 64-bit so that a
// size computed from 32-bit inputs can be checked rather than wrap.
struct GroupArray {
    ZevraTypeEncapMemory handle;
    long long count;
};

// Makes one allocation group of up to eleven arrays, in slot order; the
// remaining slots get the empty handle. A count outside 0 .. INT_MAX is
// refused like memory that cannot be had. On entry id may name a group to
// attach the new one to (as its negated id); on success it holds the new id.
// Returns true on success.
bool AllocateGroup(ZevraMemoryManager& manager, int& id, std::initializer_list<GroupArray> arrays);

// The copy, for a manager of its own, of a storage an analysis keeps in a
// group beside it (the schedule, the kept slots) for an order n: to is empty
// when from is not present; else it takes from's sizes, allocate(to) gives
// it arrays of its own in a new group, and to.CopyContents(from, n) fills
// them. Returns false, to empty, when the group cannot be had.
template <class Storage, class Allocate>
bool CopyKeptStorage(bool present, const Storage& from, Storage& to, int n, Allocate allocate)
{
    to = Storage();
    if (!present) {
        return true;
    }
    to = from;
    if (!allocate(to)) {
        to = Storage();
        return false;
    }
    to.CopyContents(from, n);
    return true;
}
