#pragma once

#include "SolverState.h"

// The analysis of Factorize and Analyze, one step after another: the
// ordering (multiple minimum degree, or the caller's permutation) and the
// compressed structure of L, with the factor storage allocated for it. The
// arguments have been checked. Returns a result code; on success the record
// of the object's manager says it is analysed. keepEntrySlots: the analysis
// also keeps the pattern's slots for later Refactorize calls (EntrySlotStep.h).
int AnalyzeStructure(SolverFields& self, int n, int nnz, int* colptr, int* rowind, const int* ordering,
                     bool keepEntrySlots);
