#pragma once

#include "SolverState.h"

// The update schedule of the analysed structure, recorded into a group of its
// own in the object's manager and kept in its record: one walk that counts it
// and stages it in scratch the size of the factor's values, then the group
// and a copy (or, should the scratch be too short, a second, filling walk).
// A small factor, or a structure whose schedule would pass the 32-bit sizes,
// gets none (the numeric step then walks the lists). Returns a result code.
int RecordFactorSchedule(SolverFields& self);

// A copy of the schedule from into manager, with the same sizes, in to.
// Returns false when the group cannot be had.
bool CopyFactorSchedule(ZevraMemoryManager& manager, int n, const ScheduleStorage& from, ScheduleStorage& to);
