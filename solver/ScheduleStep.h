#pragma once

#include "SolverState.h"

// The update schedule of the analysed structure, recorded into a group of its
// own in the object's manager and kept in its record: a counting pass, the
// group, a filling pass, with the walk's work arrays as one scratch group.
// A small factor, or a structure whose schedule would pass the 32-bit sizes,
// gets none (the numeric step then walks the lists). Returns a result code.
int RecordFactorSchedule(SolverFields& self);

// A copy of the schedule from into manager, with the same sizes, in to.
// Returns false when the group cannot be had.
bool CopyFactorSchedule(ZevraMemoryManager& manager, int n, const ScheduleStorage& from, ScheduleStorage& to);
