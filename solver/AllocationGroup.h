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
