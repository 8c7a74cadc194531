#pragma once

// The program that links FailingAllocation.cpp has its global operator new
// replaced so that a chosen allocation throws std::bad_alloc (or, for
// new (std::nothrow), gives null). The
// replacement lives in a file of its own: seen together with a caller, the
// compiler would take its malloc/free pair for a mismatch with new/delete.

// The allocation-th allocation from now throws (1: the next one); 0: none.
// Returns how many allocations were still to come before the failure of
// the plan it replaces (0: that failure happened, or there was none).
int FailAllocationAfter(int allocation);
