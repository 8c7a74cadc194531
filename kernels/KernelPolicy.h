#pragma once

#include "FactorStorage.h"

// Every threshold that picks one kernel over another, each with the
// measurement that set it, and the choices a benchmark may force. Whichever
// kernel a choice picks, the bits are the same (every fast path equals its
// reference), so the policy moves only time and memory. The solver reads
// the choice from its record (KernelChoice below, the policy unless a
// benchmark forced something through the solver's internal hook). Tuning
// inside one kernel (block sizes, prefetch distances) stays in its file: it
// picks no kernel.

// --- The numeric factorization ---------------------------------------------
//
// With a schedule of the structure (recorded by the analysis):
// NumericFactorizeBlocked. Without: the list walk, in groups
// (NumericFactorizeGrouped) or a column at a time (NumericFactorize).

// Off-diagonal entries of L from which the solver records a schedule. Below,
// the list walk is about as fast and the schedule's bytes (several per
// column) weigh against a factor that holds few.
constexpr int SmallestScheduledFactor = 1 << 16;

// The least mean length of the columns of L, each weighted by its length
// (the sum of the squared lengths over the entries), for which the solver
// records a schedule. Shorter, the list walk that applies each walk's
// columns in groups (NumericFactorizeGrouped) is as fast as the scheduled
// kernel, and the schedule's walk is cost alone: 2D grids of 300^2, 500^2
// and 1000^2 and bcsstk13 weigh 136 to 398 (on the 1000^2 grid both kernels
// took 1.37-1.42 s, the schedule another 0.23-0.27 s); 3D grids of 30^3
// (842 and more), whose long walks want the panels and the prefetching of
// NumericFactorizeBlocked, keep their schedule.
constexpr int ShortestScheduledColumns = 600;

// The least weighted mean length of the columns for which the solver's list
// walk applies each walk's columns in groups (NumericFactorizeGrouped)
// rather than one at a time (NumericFactorize): shorter, the groups are too
// small to pay for themselves. dwt_992 (36.5) factors 8-10 % faster in
// groups, jagmesh7 (15.9) about as much slower.
constexpr int ShortestGroupedColumns = 24;

// The numeric kernels apply their runs on vectors of 4 doubles wherever the
// processor has them (e_widevectors()), not on pairs: Factorize took 0.88 of
// the time on bcsstk13 (6.6 against 7.5 ms), 0.89 on the 2D 300^2 grid,
// 0.78 on the 3D 7- and 27-point 30^3 grids (231 against 298 ms, 612
// against 791 ms; AMD EPYC with AVX-512, SolverBench --force numeric-pairs).

// The walk entries from which NumericFactorizeBlocked works a target in a
// panel with the nested targets after it: 2^21 entries, 16 MB of a target's
// sources, about half the last-level cache of the machines measured; a walk
// that large no longer stays in cache from one target to the next.
constexpr int PanelWalkEntries = 1 << 21;

// --- The packed chains of NumericFactorizeBlocked (ChainPacking) ------------

// Measured single-core (AMD EPYC, 1 MB L2, 32 MB L3) with nested
// dissection, Refactorize alone (bench/NumericBench):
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
//                          walk 9.6 million, 1.04 s packing from 2^16, 1.00 s
//                          from 2^21)
constexpr int PackedChainTargets = 256;
constexpr int PackedChainEntryShare = 16;
constexpr int PackedChainMinTargets = 4;
constexpr long long PackedChainFromEntries = 1 << 21;

// --- The loading of the values ------------------------------------------------

// The off-diagonal entries of A per column from which the solver loads by
// column (LoadValuesByColumn) rather than searching each entry's slot
// (LoadValues). The search starts from the top of the entry's column of L:
// cheap where the columns hold few entries of A, as on meshes and grids,
// whose entries sit near the top of their columns, and where the filing's two
// extra passes over A cost more than they save (2D grids of 300^2 to 1000^2
// and the 3D 7-point grid, 2 to 4 entries per column, load in 53 to 88 % of
// the time by searching). With more entries per column the searches go deep
// (bcsstk13, 21 entries: 1.2 ms searching, 0.3 ms filed; dwt_992, 8: 0.16
// against 0.05 ms; the 3D 27-point grid, 13: 10 against 6.4 ms).
constexpr int LoadByColumnEntries = 5;

// --- The solves ------------------------------------------------------------------
//
// A single vector goes through SolveFactored, the column kernel, whose one
// call per column costs least on short columns; several vectors, and a
// single one whose backward pass takes the analysis' order, go side by side
// through SolveFactoredInterleaved on the widest vectors the processor has
// (InterleavedSolveVectors()): a MultiSolve of 8 took 0.198 ms on vectors of
// 8 doubles, 0.238 on vectors of 4 and 0.410 on pairs on bcsstk13; 3.86,
// 4.43 and 5.86 ms on the 2D 300^2 grid; 6.57, 6.91 and 10.1 ms on the 3D
// 7-point 30^3 grid (AMD EPYC with AVX-512, SolverBench --force solve-4,
// --force solve-pairs).

// Where L's columns are this long on average and L fits the cache, the
// analysis keeps an order (OrderBackwardColumns) in which the backward pass
// works two independent columns side by side: each dot product is one
// chain of additions in position order, and one column at a time waits on
// the adder's latency (bcsstk13, 137 per column: a Solve 212 -> 150 us).
// Shorter columns are solved faster by the column kernel even with the order
// at hand (jagmesh7, 12 per column: 15.3 against 16.1 us; 494_bus: 3.0
// against 4.0 us). A larger L streams from memory, and the order, which
// moves between subtrees, loses the descending stream the prefetchers
// follow: from 2^20 entries on, only columns of LongColumnsFrom and more
// still gain, up to 2^21 entries (one solve, order against column kernel: 3D
// 22^3 grid, 1.3 million entries, 120 per column: 0.72 against 1.00 ms; 3D
// 24^3, 2.0 million, 145: 1.10 against 1.55 ms; 2D 9-point 200^2, 1.5
// million, 38: 1.08 against 1.30 ms), and beyond neither gains (2D 300^2,
// 2.3 million, 26: 2.24 against 1.99 ms; 3D 28^3, 4.3 million, 194: 3.87
// against 3.63 ms).
constexpr int PairedBackwardFrom = 16;
constexpr int PairedBackwardUpTo = 1 << 20;
constexpr int LongColumnsFrom = 32;
constexpr int LongColumnsUpTo = 1 << 21;

// Several vectors side by side share each chain of additions among their
// lanes, so for them the order pays only where the columns are longer still
// (8 vectors, order against the descending pass: bcsstk13, 137 per column:
// 185 against 202 us; 3D 14^3 grid, 56: 118 against 123 us; 2D 100^2 grid,
// 17: 254 against 243 us; the 2D 9-point 120^2 grid and dwt_992, 29 to 32:
// alike).
constexpr int StripsOrderedFrom = 48;

// --- What a benchmark may force ------------------------------------------------

// A choice decided by the policy, or forced one way.
enum class Forced { ByPolicy, Always, Never };

// The choices the solver makes, with the policy's defaults. Only the
// benchmarks and the tests change them, through the solver's internal hook.
struct KernelChoice {
    Forced schedule = Forced::ByPolicy;       // record a schedule, factor by NumericFactorizeBlocked
    Forced groupedWalk = Forced::ByPolicy;    // without a schedule: NumericFactorizeGrouped
    int panelFrom = PanelWalkEntries;         // NumericFactorizeBlocked's panels from walks this long
    long long packedFrom = PackedChainFromEntries;  // chains packed from walks this long (LLONG_MAX: none)
    bool wideNumeric = true;                  // the numeric kernels on wide vectors where there are any
    Forced loadByColumn = Forced::ByPolicy;   // LoadValuesByColumn rather than LoadValues
    Forced backwardOrder = Forced::ByPolicy;  // keep the backward order for the solves
    Forced stripsOrdered = Forced::ByPolicy;  // strips of several vectors take it too
    int solveVectors = 2;                     // the widest vectors of SolveFactoredInterleaved (0, 1, 2)
};

// The forced answer, or the policy's where it decides.
inline bool Decide(Forced forced, bool policy)
{
    return forced == Forced::ByPolicy ? policy : forced == Forced::Always;
}

// The mean length of the columns of L, each weighted by its length: the sum
// of the squared lengths over the entries.
inline double WeightedColumnLength(const FactorStructure& structure)
{
    double squaredLengths = 0.0;
    for (int k = 1; k <= structure.order; ++k) {
        const double length = structure.ColumnLength(k);
        squaredLengths += length * length;
    }
    return structure.factorNonzeros > 0 ? squaredLengths / structure.factorNonzeros : 0.0;
}

// Whether the analysis records a schedule for the structure of L.
inline bool ScheduleWanted(const KernelChoice& choice, const FactorStructure& structure)
{
    return Decide(choice.schedule, structure.factorNonzeros >= SmallestScheduledFactor &&
                                       WeightedColumnLength(structure) >= ShortestScheduledColumns);
}

// Whether a structure that keeps no schedule is factored in groups.
inline bool GroupedWalkWanted(const KernelChoice& choice, const FactorStructure& structure)
{
    return Decide(choice.groupedWalk, WeightedColumnLength(structure) >= ShortestGroupedColumns);
}

// Whether the values of A (storedEntries entries, the diagonal included) are
// loaded with LoadValuesByColumn rather than LoadValues.
inline bool LoadByColumnWanted(const KernelChoice& choice, int n, long long storedEntries)
{
    return Decide(choice.loadByColumn, storedEntries - n >= static_cast<long long>(LoadByColumnEntries) * n);
}

// Whether the analysis keeps the backward order for a structure of order n
// with factorNonzeros entries.
inline bool BackwardOrderWanted(const KernelChoice& choice, int n, long long factorNonzeros)
{
    const auto averageAtLeast = [&](int length) { return factorNonzeros >= static_cast<long long>(length) * n; };
    return Decide(choice.backwardOrder,
                  (factorNonzeros <= PairedBackwardUpTo && averageAtLeast(PairedBackwardFrom)) ||
                      (factorNonzeros <= LongColumnsUpTo && averageAtLeast(LongColumnsFrom)));
}

// Whether a strip of width vectors side by side takes the kept backward order.
inline bool StripOrdered(const KernelChoice& choice, int n, long long factorNonzeros, int width)
{
    return width == 1 ||
           Decide(choice.stripsOrdered, factorNonzeros >= static_cast<long long>(StripsOrderedFrom) * n);
}

// The vectors the numeric kernels and the solves run on, given what the
// processor has (e_widevectors(), InterleavedSolveVectors()).
inline bool NumericOnWideVectors(const KernelChoice& choice, int processorWide)
{
    return choice.wideNumeric && processorWide == 1;
}
inline int SolveVectors(const KernelChoice& choice, int processorVectors)
{
    return choice.solveVectors < processorVectors ? choice.solveVectors : processorVectors;
}
