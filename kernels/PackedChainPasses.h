#pragma once

#include "CholeskyKernels.h"
#include "CholeskyTerms.h"

#include <algorithm>
#include <cassert>
#include <climits>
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
constexpr int PackAhead = 16;
// The entries of a line that the packing asks for at once: about what a
// pass over PackedPassBlocks blocks takes of a source of the 3D grids.
constexpr int PackRequestEntries = 40;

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
        chainFirst = first;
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
    int lastBlock = 0;   // the sub-panel's last block of rows
    int chainFirst = 0;
    int rowsFirst = 0;   // R: rowsFirst + 1 .. rowsLast, then the rows below rowsLast
    int rowsLast = 0;
    int rowCount = 0;

    // The lane of row r of R, and the row of lane `lane`.
    int LaneOf(int r) const { return r <= rowsLast ? r - rowsFirst - 1 : laneOf[r]; }
    int RowOfLane(int lane) const
    {
        return lane < rowsLast - rowsFirst ? rowsFirst + 1 + lane
                                           : sub[subStart[rowsLast] + (lane - (rowsLast - rowsFirst))];
    }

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
        rowsFirst = t0;
        rowsLast = last;
        rowCount = last - t0 + below;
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
                    work.intervalLow[intervals] = low;
                    work.intervalHigh[intervals] = low + size - 1;
                    work.intervalOrder[intervals] = intervals;
                    ++intervals;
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
        const int* const intervalLow = work.intervalLow;
        std::sort(work.intervalOrder, work.intervalOrder + intervals,
                  [intervalLow](int a, int b) { return intervalLow[a] < intervalLow[b]; });
        ranges = 0;
        int line = singles;
        int high = -1;
        for (int i = 0; i < intervals; ++i) {
            const int low = work.intervalLow[work.intervalOrder[i]];
            const int top = work.intervalHigh[work.intervalOrder[i]];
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
        for (int copy = 0; copy < PackedPassBlocks; ++copy) {
            work.lineBlock[static_cast<long>(copy) * work.lineCapacity + line] = -1;
        }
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
            const int block = LaneOf(RowAt(c, p)) / PackedBlockRows;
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
    // Line `line` of the block b, in the copy of the lines that holds it.
    double* Line(int line, int b) const
    {
        const long copy = b % PackedPassBlocks;
        return work.packed + (copy * work.lineCapacity + line) * PackedBlockRows;
    }
    // Which quarters of block b line `line` holds values in: bit q for
    // lanes q * PackedBlockRows / 4 .. (q + 1) * PackedBlockRows / 4 - 1;
    // 0 when none.
    int Quarters(int line, int b) const
    {
        const int mark = work.lineBlock[static_cast<long>(b % PackedPassBlocks) * work.lineCapacity + line];
        return mark >> 4 == b ? mark & 15 : 0;
    }
    // Line `line` holds values of block b in lanes from .. to - 1.
    void MarkCovered(int line, int b, int from, int to) const
    {
        int& mark = work.lineBlock[static_cast<long>(b % PackedPassBlocks) * work.lineCapacity + line];
        if (mark >> 4 != b) {
            mark = b << 4;
        }
        constexpr int Quarter = PackedBlockRows / 4;
        mark |= (2 << ((to - 1) / Quarter)) - (1 << (from / Quarter));
    }

    // Asks for what packing the line will read: its column's values and rows
    // from its cursor on.
    void Request(int line) const
    {
        const int c = work.lineColumn[line];
        const int p = work.lineCursor[line];
        const int left = colStart[c + 1] - p;
        for (int i = 0; i < left && i < PackRequestEntries; i += 8) {
            __builtin_prefetch(factor.At(p + i));
        }
        for (int i = 0; i < left && i < PackRequestEntries; i += 16) {
            __builtin_prefetch(sub.At(subStart[c] + (p - colStart[c]) + i));
        }
    }

    // The lines of the columns before t0 in blocks b .. b + PackedPassBlocks
    // - 1, each in its copy: the values of their rows there, zeros
    // elsewhere. Each line's column is read once for all of them; the lines
    // that a copy held for its blocks before are cleared first.
    void Pack(int b)
    {
        for (int copy = 0; copy < PackedPassBlocks; ++copy) {
            int* const filled = work.filledLines + static_cast<long>(copy) * work.lineCapacity;
            for (int i = 0; i < work.filledCount[copy]; ++i) {
                std::memset(Line(filled[i], copy), 0, sizeof(double) * PackedBlockRows);
            }
            work.filledCount[copy] = 0;
        }
        const int laneEnd = (b + PackedPassBlocks) * PackedBlockRows;
        for (int block = b; block < b + PackedPassBlocks && block <= lastBlock; ++block) {
            int ahead = work.bucketHead[block];
            for (int i = 0; i < PackAhead && ahead >= 0; ++i) {
                Request(ahead);
                ahead = work.lineNext[ahead];
            }
            int line = work.bucketHead[block];
            while (line >= 0) {
                if (ahead >= 0) {
                    Request(ahead);
                    ahead = work.lineNext[ahead];
                }
                const int following = work.lineNext[line];
                PackLine(line, laneEnd);
                line = following;
            }
        }
    }

    // One line's values up to lane laneEnd (not included), from its cursor
    // on; it then waits in the bucket of its next row's block.
    void PackLine(int line, int laneEnd)
    {
        const int c = work.lineColumn[line];
        if (c >= chainFirst) {
            PackChainLine(line, laneEnd);
            return;
        }
        const int rowShift = subStart[c] - colStart[c];
        const int p = work.lineCursor[line];
        // Lanes follow the rows, so the pass ends at the row of lane laneEnd.
        const int rowEnd = laneEnd < rowCount ? RowOfLane(laneEnd) : INT_MAX;
        const int end = colStart[c + 1];
        int stop = p;
        while (stop < end && sub[stop + rowShift] < rowEnd) {
            ++stop;
        }
        int block = -1;
        int laneBase = 0;
        double* x = nullptr;
        int firstLane = 0;
        int lastLane = 0;
        for (int q = p; q < stop; ++q) {
            const int lane = LaneOf(sub[q + rowShift]);
            if (lane >= laneBase + PackedBlockRows || block < 0) {
                if (block >= 0) {
                    MarkCovered(line, block, firstLane, lastLane + 1);
                }
                block = lane / PackedBlockRows;
                laneBase = block * PackedBlockRows;
                firstLane = lane - laneBase;
                x = Line(line, block);
                const int copy = block % PackedPassBlocks;
                work.filledLines[static_cast<long>(copy) * work.lineCapacity + work.filledCount[copy]++] = line;
            }
            lastLane = lane - laneBase;
            x[lastLane] = factor[q];
        }
        if (block >= 0) {
            MarkCovered(line, block, firstLane, lastLane + 1);
        }
        work.lineCursor[line] = stop;
        if (stop < end) {
            const int next = LaneOf(sub[stop + rowShift]) / PackedBlockRows;
            work.lineNext[line] = work.bucketHead[next];
            work.bucketHead[next] = line;
        }
    }

    // PackLine for a column of the chain before t0, whose rows are all of R:
    // its values lie in consecutive positions, lane after lane.
    void PackChainLine(int line, int laneEnd)
    {
        const int c = work.lineColumn[line];
        const int p = work.lineCursor[line];
        const int lane = LaneOf(RowAt(c, p));
        const int end = colStart[c + 1] - p < laneEnd - lane ? colStart[c + 1] : p + (laneEnd - lane);
        for (int block = lane / PackedBlockRows; block * PackedBlockRows < lane + (end - p); ++block) {
            const int from = block * PackedBlockRows > lane ? block * PackedBlockRows : lane;
            const int to = (block + 1) * PackedBlockRows < lane + (end - p) ? (block + 1) * PackedBlockRows
                                                                          : lane + (end - p);
            std::memcpy(Line(line, block) + (from - block * PackedBlockRows), factor.At(p + (from - lane)),
                        sizeof(double) * (to - from));
            MarkCovered(line, block, from - block * PackedBlockRows, to - block * PackedBlockRows);
            const int copy = block % PackedPassBlocks;
            work.filledLines[static_cast<long>(copy) * work.lineCapacity + work.filledCount[copy]++] = line;
        }
        work.lineCursor[line] = end;
        if (end < colStart[c + 1]) {
            const int next = (lane + (end - p)) / PackedBlockRows;
            work.lineNext[line] = work.bucketHead[next];
            work.bucketHead[next] = line;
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

    // The quarters of a block that the vectors holding the quarters in mask
    // cover: on vectors of half a block, both quarters of each half wanted
    // (fewer different masks, fewer mispredicted branches).
    static int Needed(int mask)
    {
        if (Count >= 4) {
            return mask;
        }
        return ((mask & 3) != 0 ? 3 : 0) | ((mask & 12) != 0 ? 12 : 0);
    }

    // Whether vector v of a block's sums holds lanes of the quarters in mask.
    static constexpr bool Wanted(int mask, int v)
    {
        return Count >= 4 ? (mask >> (v * 4 / Count) & 1) != 0 : (mask >> (v * 4 / Count) & (15 >> (4 - 4 / Count))) != 0;
    }

    // Adds the products of a run of `size` columns to the sums of the
    // vectors that hold lanes of the quarters in Mask: multipliers m, the
    // run's lines from x on, stride doubles apart.
    template <int Mask>
    static void AddRun(const double* m, int size, const double* x, long stride, Wide (&sum)[Count])
    {
        for (int i = 0; i < size; ++i, x += stride) {
            for (int v = 0; v < Count; ++v) {
                if (Wanted(Mask, v)) {
                    Wide value;
                    std::memcpy(&value, x + Lanes * v, sizeof value);
                    sum[v] = TermSum(sum[v], TermProduct(m[i], value));
                }
            }
        }
    }

    // The sums of target t over its walk in block b, lane by lane. The
    // vectors of a block's quarters that a run has no row of below the
    // target's are left out: their terms would all be zero.
    void Sum(int t, int t0, int b, Wide (&sum)[Count]) const
    {
        for (int v = 0; v < Count; ++v) {
            sum[v] = Wide{};
        }
        const int* const runBegin = work.runBegin;
        const int* const runLine = work.runLine;
        const int* const runStep = work.runStep;
        const double* const multiplier = work.multiplier;
        const int runTo = work.targetRun[t - t0 + 1];
        for (int run = work.targetRun[t - t0]; run < runTo; ++run) {
            // The columns of a run share their rows below the target's, so
            // the quarters where its first column has rows are the run's.
            const double* const m = multiplier + runBegin[run];
            const int size = runBegin[run + 1] - runBegin[run];
            const double* const x = Line(runLine[run], b);
            const long stride = static_cast<long>(runStep[run]) * PackedBlockRows;
            switch (Needed(Quarters(runLine[run], b))) {
            case 0: break;
            case 1: AddRun<1>(m, size, x, stride, sum); break;
            case 2: AddRun<2>(m, size, x, stride, sum); break;
            case 3: AddRun<3>(m, size, x, stride, sum); break;
            case 4: AddRun<4>(m, size, x, stride, sum); break;
            case 5: AddRun<5>(m, size, x, stride, sum); break;
            case 6: AddRun<6>(m, size, x, stride, sum); break;
            case 7: AddRun<7>(m, size, x, stride, sum); break;
            case 8: AddRun<8>(m, size, x, stride, sum); break;
            case 9: AddRun<9>(m, size, x, stride, sum); break;
            case 10: AddRun<10>(m, size, x, stride, sum); break;
            case 11: AddRun<11>(m, size, x, stride, sum); break;
            case 12: AddRun<12>(m, size, x, stride, sum); break;
            case 13: AddRun<13>(m, size, x, stride, sum); break;
            case 14: AddRun<14>(m, size, x, stride, sum); break;
            default: AddRun<15>(m, size, x, stride, sum); break;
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
        double* const line = firstLine >= 0 ? Line(firstLine, b) + (from - laneBase) : nullptr;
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
                std::memcpy(Line(other, b) + (from - laneBase), line, sizeof(double) * (to - from));
            }
            MarkCovered(other, b, from - laneBase, to - laneBase);
        }
    }

    // Targets t0 .. t1 of the chain ending at last, block by block. Returns
    // the failing column or 0.
    int SubPanel(int t0, int t1, int last)
    {
        const int rows = last - t0 + Length(last);
        const int blocks = (rows + PackedBlockRows - 1) / PackedBlockRows;
        lastBlock = blocks - 1;
        for (int copy = 0; copy < PackedPassBlocks; ++copy) {
            std::memset(Line(0, copy), 0, sizeof(double) * PackedBlockRows * static_cast<long>(Lines()));
            work.filledCount[copy] = 0;
        }
        double* const reciprocal = work.reciprocal;
        int failed = 0;
        int active = t1;  // the last target still worked
        for (int b = 0; b < blocks && active >= t0; ++b) {
            if (b % PackedPassBlocks == 0) {
                Pack(b);
            }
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
