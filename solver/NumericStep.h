#pragma once

#include "SolverState.h"

// ---- Thresholds of the packed chains (NumericFactorizeBlocked's
// ChainPacking), kept together here until they join the kernels' policy
// header. Measured single-core (AMD EPYC, 1 MB L2, 32 MB L3) with nested
// dissection, Refactorize alone:
//   PackedChainTargets     targets per sub-panel at most: a sub-panel reads
//                          its sources from the factor once, so the big
//                          chains want many (7-point 40^3: packing 0.54 s with
//                          64, 0.37 s with 128, 0.33 s with 256, beside 0.65 s
//                          of sums)
//   PackedChainEntryShare  the entries of a sub-panel's walks (12 bytes each)
//                          at most one per this many entries of L: the work
//                          stays under a tenth of the factor's bytes
//   PackedChainMinTargets  chains of fewer targets keep the run-by-run walk
//   PackedChainFromEntries nor does a chain none of whose targets' walks
//                          covers this many entries of L (16 MB): smaller
//                          walks stay in cache from one target to the next,
//                          where the runs' walk works on the rows that are
//                          there, not on whole blocks (7-point 30^3, root walk
//                          2.6 million: 0.144 s left alone, 0.166 s packed;
//                          27-point 30^3 0.240 -> 0.224 s; 7-point 40^3, root
//                          walk 9.6 million, 1.04 s packing from 2^16, 1.00 s from 2^21)
constexpr int PackedChainTargets = 256;
constexpr int PackedChainEntryShare = 16;
constexpr int PackedChainMinTargets = 4;
constexpr long long PackedChainFromEntries = 1 << 21;
// ---- end of the packed chains' thresholds

// The numeric phase of Factorize and Refactorize on an analysed object: loads
// the values of A into the factor storage and factors them in place. colptr
// is shifted to 1-based positions for the loading and restored on every
// path. Returns a result code; records the failing column on result 1 and
// marks the object factorized on success.
int FactorValues(SolverFields& self, int* colptr, int* rowind, double* values);

// Refactorize's numeric phase on an object whose manager no other object
// shares. The analysed pattern itself, when its slots were kept
// (EntrySlotStep.h), is loaded by them. Any other is first checked, then
// loaded, both with the arrays of the numeric work group, which is taken
// first, each in one pass over the rows of L: an entry without a slot gives
// 3 before the factor changes. A pattern that passed the check once is known
// again by its fingerprint and not checked again; should another pattern
// share that fingerprint and hold an entry without a slot, the loading finds
// it and the result is -1, the object not factorized. Otherwise as
// FactorValues, with the same bits.
int RefactorOwnValues(SolverFields& self, int nnz, int* colptr, int* rowind, double* values);
