/*
 * Answers what a solver object's analysis has kept by looking into the record behind it; an object
 * that has no record yet gives false to each question.
 */
#include "Inspector.h"

#include "SolverState.h"

bool ZevraSparseInspector::KeepsEntrySlots(const ZevraSparse& s)
{
    const SolverRecord* record = RecordOf(Manager(s));
    return record != nullptr && record->entrySlots.Kept();
}

bool ZevraSparseInspector::KeepsSchedule(const ZevraSparse& s)
{
    const SolverRecord* record = RecordOf(Manager(s));
    return record != nullptr && record->schedule.Recorded();
}

bool ZevraSparseInspector::KeepsBackwardOrder(const ZevraSparse& s)
{
    const SolverRecord* record = RecordOf(Manager(s));
    return record != nullptr && record->backwardOrder != nullptr;
}
