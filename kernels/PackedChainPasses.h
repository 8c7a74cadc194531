#pragma once

#include "CholeskyKernels.h"
#include "CholeskyTerms.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

// FactorNestedChainPacked's schedule, as a template over the family of
// vectors it runs on (each instantiated in a file built for its instruction
// set). See CholeskyKernels.h for what it computes; here is how.
//
// The targets of the chain are taken in sub-panels of a few dozen. A
// sub-panel's rows R are the chain's rows after its first target t0 (t0 + 1
// .. last, then the rows below last, which every target of the chain shares),
// cut into blocks of PackedBlockRows. Every source column of the sub-panel's
// walks gets a line: PackedBlockRows doubles holding its values in the rows of
// the block in hand, 0.0 in the rows it does not have. For each block, the
// targets in order each sum their whole walk, in walk order, into sums held
// in registers (one lane per row), then finish their rows of the block, both
// in the factor and in their own line, from which the later targets of the
// sub-panel read them.
//
// Why the bits are those of the reference: every lane's sum starts at +0.0,
// as updateSum does, and adds the same products in the same order; a line's
// zero adds multiplier * 0.0, which leaves the sum as it is (a sum that starts
// at +0.0 is never -0.0, and the multiplier is finite, since a target with a
// multiplier that is not finite fails its pivot, which is decided before any
// of its sums is used). The lanes of the rows up to the target's own in its
// first block are summed but not stored. A failing target leaves the targets
// before it to finish all their blocks, so the factor is as the reference
// leaves it. nextEntry is moved on exactly as the reference moves it, by
// replaying each sub-panel's walks before its first block.

namespace packed_chain_detail {

// How many lines ahead the packing asks for the values and rows of a line
// of its block: a line's column is read a few entries at a time, far from
// the others, so each line waits on the memory once.
constexpr int PackAhead = 8;

template <class Vectors>
class ChainFactorization {
public:
    typedef typename Vectors::Wide Wide;
    static constexpr int Lanes = sizeof(Wide) / sizeof(double);
    static constexpr int Count = PackedBlockRows / Lanes;
    static_assert(PackedBlockRows % Lanes == 0, "a block is whole vectors");

    ChainFactorization(const FactorStructure& structure, const FactorValuesView& values, const ScheduleView& schedule,
                       const PackedChainWork& work)
        : colStart(structure.columnStart),
          subStart(structure.subscriptStart),
          sub(structure.subscripts),
          factor(values.factorValues),
          diag(values.diagonal),
          runs(schedule.runStart),
          list(schedule.runList),
          columns(schedule.runColumns),
          next(work.nextEntry),
          laneOf(work.laneOf),
          firstPosition(work.firstPosition),
          singleLine(work.singleLine),
          slotUsed(work.slotUsed),
          work(work)
    {
    }

    int Chain(int first, int last)
    {
        int t0 = first;
        while (t0 <= last) {
            const int t1 = Replay(t0, last);
            const int failed = SubPanel(t0, t1, last);
            Forget();
            if (failed != 0) {
                return failed;
            }
            t0 = t1 + 1;
        }
        return 0;
    }

private:
    OneBased<const int> colStart;
    OneBased<const int> subStart;
    OneBased<const int> sub;
    OneBased<double> factor;
    OneBased<double> diag;
    OneBased<const int> runs;
    OneBased<const int> list;
    OneBased<const int> columns;
    OneBased<int> next;
    OneBased<int> laneOf;
    OneBased<int> firstPosition;
    OneBased<int> singleLine;
    OneBased<unsigned char> slotUsed;
    const PackedChainWork& work;
    int entries = 0;
    int runCount = 0;
    int singles = 0;     // lines 0 .. singles - 1: the columns of runs of one column
    int slotLines = 0;   // then one line per slot of runColumns that a run of several columns reads
    int intervals = 0;   // those runs' stretches of slots, merged into ranges
    int ranges = 0;

    int Length(int k) const { return colStart[k + 1] - colStart[k]; }
    int RowAt(int c, int p) const { return sub[subStart[c] + (p - colStart[c])]; }
    int Lines() const { return singles + slotLines; }

    // The run at list entry e: its first column in walk order, its size, its
    // direction in runColumns and its first slot (0 for a run of one column).
    // Returns the entry after it.
    int Decode(int e, int& column, int& size, int& step, int& slot) const
    {
        if (list[e] < 0) {
            column = -list[e];
            size = 1;
            step = 0;
            slot = 0;
            return e + 1;
        }
        slot = list[e];
        column = columns[slot];
        size = list[e + 1] > 0 ? list[e + 1] : -list[e + 1];
        step = list[e + 1] > 0 ? 1 : -1;
        return e + 2;
    }

    // Whether target t fits beside the targets taken: its walk's entries,
    // runs and new lines.
    bool Fits(int t) const
    {
        int walkColumns = 0;
        int walkRuns = 0;
        int newLines = 0;
        for (int e = runs[t]; e < runs[t + 1]; ++walkRuns) {
            int column = 0;
            int size = 0;
            int step = 0;
            int slot = 0;
            e = Decode(e, column, size, step, slot);
            walkColumns += size;
            if (slot == 0) {
                newLines += singleLine[column] < 0 ? 1 : 0;
            } else {
                for (int i = 0; i < size; ++i) {
                    newLines += slotUsed[slot + step * i] == 0 ? 1 : 0;
                }
            }
        }
        return entries + walkColumns <= work.entryCapacity && runCount + walkRuns <= work.runCapacity &&
               Lines() + newLines <= work.lineCapacity;
    }

    // Takes targets t0 .. t1 (as many as the work holds, at least t0) as a
    // sub-panel: the lanes of its rows, its runs and the entries of its walks
    // in walk order with their positions, each column moved on as the
    // reference moves it; then the lines of its sources (Place). Returns t1.
    int Replay(int t0, int last)
    {
        const int belowFirst = subStart[last];
        const int below = Length(last);
        for (int r = t0 + 1; r <= last; ++r) {
            laneOf[r] = r - t0 - 1;
        }
        for (int m = 0; m < below; ++m) {
            laneOf[sub[belowFirst + m]] = last - t0 + m;
        }
        entries = 0;
        runCount = 0;
        singles = 0;
        slotLines = 0;
        intervals = 0;
        int t = t0;
        for (; t <= last && t - t0 < work.targetCapacity; ++t) {
            if (!Fits(t)) {
                assert(t > t0 && "the work holds any one target");
                break;
            }
            work.targetRun[t - t0] = runCount;
            for (int e = runs[t]; e < runs[t + 1];) {
                int column = 0;
                int size = 0;
                int step = 0;
                int slot = 0;
                e = Decode(e, column, size, step, slot);
                work.runBegin[runCount] = entries;
                work.runStep[runCount] = step;
                if (slot == 0) {
                    if (singleLine[column] < 0) {
                        work.lineColumn[singles] = column;
                        singleLine[column] = singles++;
                    }
                    work.runLine[runCount] = singleLine[column];
                } else {
                    // The slot for now; its line once the ranges are known.
                    work.runLine[runCount] = slot;
                    const int low = step > 0 ? slot : slot - (size - 1);
                    work.intervalKey[intervals++] = static_cast<long long>(low) << 32 | (low + size - 1);
                    for (int i = 0; i < size; ++i) {
                        slotLines += slotUsed[slot + step * i] == 0 ? 1 : 0;
                        slotUsed[slot + step * i] = 1;
                    }
                }
                ++runCount;
                for (int i = 0; i < size; ++i) {
                    const int c = i == 0 ? column : columns[slot + step * i];
                    const int p = next[c];
                    next[c] = p + 1;
                    if (firstPosition[c] < 0) {
                        firstPosition[c] = p;
                    }
                    work.entryPosition[entries++] = p;
                }
            }
            next[t] = colStart[t];
        }
        work.targetRun[t - t0] = runCount;
        work.runBegin[runCount] = entries;
        Place(t0, last);
        return t - 1;
    }

    // The lines: the runs' stretches of slots merged into ranges, one line
    // per slot after the single columns' lines, so that each run reads
    // consecutive lines; each run's first slot becomes its first line.
    // The lines of the sub-panel's own targets are listed by target, the
    // others wait in the bucket of the block of their first row in R.
    void Place(int t0, int last)
    {
        std::sort(work.intervalKey, work.intervalKey + intervals);
        ranges = 0;
        int line = singles;
        int high = -1;
        for (int i = 0; i < intervals; ++i) {
            const int low = static_cast<int>(work.intervalKey[i] >> 32);
            const int top = static_cast<int>(work.intervalKey[i] & 0xffffffff);
            if (ranges > 0 && low <= high + 1) {
                if (top > high) {
                    line += top - high;
                    high = top;
                    work.rangeHigh[ranges - 1] = high;
                }
                continue;
            }
            work.rangeLow[ranges] = low;
            work.rangeHigh[ranges] = top;
            work.rangeLine[ranges] = line;
            ++ranges;
            line += top - low + 1;
            high = top;
        }
        assert(line == Lines());
        for (int run = 0; run < runCount; ++run) {
            if (work.runStep[run] != 0) {
                const int slot = work.runLine[run];
                const int range =
                    static_cast<int>(std::upper_bound(work.rangeLow, work.rangeLow + ranges, slot) - work.rangeLow) - 1;
                work.runLine[run] = work.rangeLine[range] + (slot - work.rangeLow[range]);
            }
        }
        const int targets = last - t0 + 1 < work.targetCapacity ? last - t0 + 1 : work.targetCapacity;
        for (int t = 0; t < targets; ++t) {
            work.targetLines[t] = -1;
        }
        const int blocks = (last - t0 + Length(last) + PackedBlockRows - 1) / PackedBlockRows;
        for (int b = 0; b <= blocks; ++b) {
            work.bucketHead[b] = -1;
        }
        for (int range = 0; range < ranges; ++range) {
            for (int slot = work.rangeLow[range]; slot <= work.rangeHigh[range]; ++slot) {
                AddLine(work.rangeLine[range] + (slot - work.rangeLow[range]), columns[slot], t0);
            }
        }
        for (int single = 0; single < singles; ++single) {
            AddLine(single, work.lineColumn[single], t0);
        }
    }

    // Line `line` for column c; a column before t0 waits with its values
    // from its first row in R on in the bucket of their block.
    void AddLine(int line, int c, int t0)
    {
        work.lineColumn[line] = c;
        work.lineBlock[line] = -2;
        if (c >= t0) {
            // A target of the sub-panel: its lines are written as it finishes.
            work.lineNext[line] = work.targetLines[c - t0];
            work.targetLines[c - t0] = line;
            return;
        }
        int p = firstPosition[c];
        if (RowAt(c, p) == t0) {
            ++p;
        }
        work.lineCursor[line] = p;
        if (p < colStart[c + 1]) {
            const int block = laneOf[RowAt(c, p)] / PackedBlockRows;
            work.lineNext[line] = work.bucketHead[block];
            work.bucketHead[block] = line;
        }
    }

    // Leaves the per-column and per-slot marks as they were before Replay.
    void Forget()
    {
        for (int line = 0; line < Lines(); ++line) {
            const int c = work.lineColumn[line];
            firstPosition[c] = -1;
            singleLine[c] = -1;
        }
        for (int range = 0; range < ranges; ++range) {
            for (int slot = work.rangeLow[range]; slot <= work.rangeHigh[range]; ++slot) {
                slotUsed[slot] = 0;
            }
        }
    }
    double* Line(int line) const { return work.packed + static_cast<long>(line) * PackedBlockRows; }

    // Asks for what packing the line will read: its column's values and rows
    // from its cursor on.
    void Request(int line) const
    {
        const int c = work.lineColumn[line];
        const int p = work.lineCursor[line];
        __builtin_prefetch(factor.At(p));
        __builtin_prefetch(sub.At(subStart[c] + (p - colStart[c])));
    }

    // The lines of the columns before t0 in block b: the values of their
    // rows there, zeros elsewhere; the lines filled for the block before
    // are cleared first.
    void Pack(int b, int& filled)
    {
        for (int i = 0; i < filled; ++i) {
            std::memset(Line(work.filledLines[i]), 0, sizeof(double) * PackedBlockRows);
        }
        filled = 0;
        const int laneBase = b * PackedBlockRows;
        const int laneEnd = laneBase + PackedBlockRows;
        int ahead = work.bucketHead[b];
        for (int i = 0; i < PackAhead && ahead >= 0; ++i) {
            Request(ahead);
            ahead = work.lineNext[ahead];
        }
        int line = work.bucketHead[b];
        while (line >= 0) {
            if (ahead >= 0) {
                Request(ahead);
                ahead = work.lineNext[ahead];
            }
            const int following = work.lineNext[line];
            const int c = work.lineColumn[line];
            const int end = colStart[c + 1];
            const int rowShift = subStart[c] - colStart[c];
            double* const x = Line(line);
            int p = work.lineCursor[line];
            int lane = laneOf[sub[p + rowShift]];
            while (true) {
                x[lane - laneBase] = factor[p];
                ++p;
                if (p >= end) {
                    break;
                }
                lane = laneOf[sub[p + rowShift]];
                if (lane >= laneEnd) {
                    const int block = lane / PackedBlockRows;
                    work.lineNext[line] = work.bucketHead[block];
                    work.bucketHead[block] = line;
                    break;
                }
            }
            work.lineCursor[line] = p;
            work.lineBlock[line] = b;
            work.filledLines[filled++] = line;
            line = following;
        }
    }

    // Target t's multipliers, gathered in walk order, and its pivot: false
    // when the pivot is not greater than zero, NaN included.
    bool Pivot(int t, int t0, double& reciprocal)
    {
        double squares = 0.0;
        const int from = work.runBegin[work.targetRun[t - t0]];
        const int to = work.runBegin[work.targetRun[t - t0 + 1]];
        for (int e = from; e < to; ++e) {
            const double entry = factor[work.entryPosition[e]];
            work.multiplier[e] = TermMultiplier(entry);
            squares += TermSquare(entry);
        }
        const double pivot = diag[t] - squares;
        if (!(pivot > 0.0)) {
            return false;
        }
        const double root = std::sqrt(pivot);
        diag[t] = root;
        reciprocal = 1.0 / root;
        return true;
    }

    // The sums of target t over its walk in block b, lane by lane.
    void Sum(int t, int t0, int b, Wide (&sum)[Count]) const
    {
        for (int v = 0; v < Count; ++v) {
            sum[v] = Wide{};
        }
        const int* const runBegin = work.runBegin;
        const int* const runLine = work.runLine;
        const int* const runStep = work.runStep;
        const int* const lineBlock = work.lineBlock;
        const double* const multiplier = work.multiplier;
        const int runTo = work.targetRun[t - t0 + 1];
        for (int run = work.targetRun[t - t0]; run < runTo; ++run) {
            // The columns of a run share their rows below the target's: a
            // run whose first column has no row in the block has none
            // there below the target's row.
            if (lineBlock[runLine[run]] != b) {
                continue;
            }
            const double* const m = multiplier + runBegin[run];
            const int size = runBegin[run + 1] - runBegin[run];
            const double* x = Line(runLine[run]);
            const long stride = static_cast<long>(runStep[run]) * PackedBlockRows;
            for (int i = 0; i < size; ++i, x += stride) {
                for (int v = 0; v < Count; ++v) {
                    Wide value;
                    std::memcpy(&value, x + Lanes * v, sizeof value);
                    sum[v] = TermSum(sum[v], TermProduct(m[i], value));
                }
            }
        }
    }

    // Target t's rows in lanes from .. to - 1 of block b: finished in the
    // factor and in t's lines. Lane i holds the entry at position
    // colStart(t) + i - (t - t0).
    void Finish(int t, int t0, int b, int from, int to, const Wide (&sum)[Count], double reciprocal)
    {
        const int laneBase = b * PackedBlockRows;
        double* const entry = factor.At(colStart[t] + (from - (t - t0)));
        const int firstLine = work.targetLines[t - t0];
        double* const line = firstLine >= 0 ? Line(firstLine) + (from - laneBase) : nullptr;
        if (from == laneBase && to == laneBase + PackedBlockRows) {
            for (int v = 0; v < Count; ++v) {
                Wide loaded;
                std::memcpy(&loaded, entry + Lanes * v, sizeof loaded);
                const Wide value = TermFinish(loaded, sum[v], reciprocal);
                std::memcpy(entry + Lanes * v, &value, sizeof value);
                if (line != nullptr) {
                    std::memcpy(line + Lanes * v, &value, sizeof value);
                }
            }
        } else {
            double sums[PackedBlockRows];
            std::memcpy(sums, sum, sizeof sums);
            for (int i = 0; i < to - from; ++i) {
                const double value = TermFinish(entry[i], sums[from - laneBase + i], reciprocal);
                entry[i] = value;
                if (line != nullptr) {
                    line[i] = value;
                }
            }
        }
        for (int other = firstLine; other >= 0; other = work.lineNext[other]) {
            if (other != firstLine) {
                std::memcpy(Line(other) + (from - laneBase), line, sizeof(double) * (to - from));
            }
            work.lineBlock[other] = b;
        }
    }

    // Targets t0 .. t1 of the chain ending at last, block by block. Returns
    // the failing column or 0.
    int SubPanel(int t0, int t1, int last)
    {
        const int rows = last - t0 + Length(last);
        const int blocks = (rows + PackedBlockRows - 1) / PackedBlockRows;
        std::memset(work.packed, 0, sizeof(double) * PackedBlockRows * static_cast<long>(Lines()));
        double* const reciprocal = work.reciprocal;
        int failed = 0;
        int active = t1;  // the last target still worked
        int filled = 0;
        for (int b = 0; b < blocks && active >= t0; ++b) {
            Pack(b, filled);
            const int laneBase = b * PackedBlockRows;
            const int laneEnd = laneBase + PackedBlockRows < rows ? laneBase + PackedBlockRows : rows;
            for (int t = t0; t <= active; ++t) {
                const int firstLane = t - t0;
                if (firstLane >= laneEnd) {
                    break;
                }
                if (firstLane >= laneBase && !Pivot(t, t0, reciprocal[t - t0])) {
                    failed = t;
                    active = t - 1;
                    break;
                }
                const int from = firstLane > laneBase ? firstLane : laneBase;
                __builtin_prefetch(factor.At(colStart[t] + (from - firstLane)));
                __builtin_prefetch(factor.At(colStart[t] + (laneEnd - 1 - firstLane)));
                Wide sum[Count];
                Sum(t, t0, b, sum);
                Finish(t, t0, b, from, laneEnd, sum, reciprocal[t - t0]);
            }
        }
        // Targets without rows in R (the last of a chain with no rows below)
        // have only their pivot.
        for (int t = t0 + rows; t <= t1 && failed == 0; ++t) {
            if (!Pivot(t, t0, reciprocal[t - t0])) {
                failed = t;
            }
        }
        return failed;
    }
};

}  // namespace packed_chain_detail

template <class Vectors>
int FactorNestedChainOn(const FactorStructure& structure, const FactorValuesView& values, const ScheduleView& schedule,
                        int first, int last, const PackedChainWork& work)
{
    packed_chain_detail::ChainFactorization<Vectors> chain(structure, values, schedule, work);
    return chain.Chain(first, last);
}
