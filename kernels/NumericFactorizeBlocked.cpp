#include "CholeskyKernels.h"

#include "SparseBlas.h"
#include "ZevraAssert.h"
#include "ZevraAssert.h"

#include <cmath>

// NumericFactorize, bit for bit, on the runs of a recorded schedule
// (FactorSchedule.h): each run of a target's walk is applied by e_dmaxpyi
// (or e_dmaxpyiw, its wide-vector form, when wideVectors is set), which keeps
// every row's terms in walk order, and large walks are worked in
// panels of nested targets. Assumes the structure of a successful
// SymbolicFactorize; returns the first column whose pivot is not positive,
// or 0.

namespace {

constexpr int PanelTargets = 32;
constexpr int BlockRows = 64;

// One run of a target's walk, decoded from the run list.
struct Run {
    int first;   // its first column in walk order
    int size;
    int step;    // direction in runColumns
    int slot;    // slot of its first column
};

class Factorization {
public:
    OneBased<const int> colStart;
    OneBased<double> factor;
    OneBased<const int> subStart;
    OneBased<const int> sub;
    OneBased<double> diag;
    OneBased<const int> runs;
    OneBased<const int> list;
    OneBased<const int> columns;
    OneBased<int> next;
    OneBased<double> update;
    double* updateSum;   // 0-based, as e_dmaxpyi takes it
    double* multiplier;  // 0-based: L(k,c) for the columns of the runs in hand
    int* offset;         // 0-based: position of the entry after L(k,c)
    // 0-based, two by run list entry within a panel: the next row position
    // to apply, and the position of the target's row in the run's stretch.
    int* cursor;
    bool wide;
    int capacity;  // entries of multiplier, offset and cursor: n each

    int Length(int k) const { return colStart[k + 1] - colStart[k]; }

    bool Nested(int j) const
    {
        return Length(j) == Length(j + 1) + 1 && sub[subStart[j]] == j + 1 &&
               (Length(j + 1) == 0 || subStart[j + 1] == subStart[j] + 1);
    }

    // The run at list entry e; returns the entry after it.
    int Decode(int e, Run& run) const
    {
        if (list[e] < 0) {
            run = Run{-list[e], 1, 0, 0};
            return e + 1;
        }
        const int count = list[e + 1];
        run = Run{columns[list[e]], count > 0 ? count : -count, count > 0 ? 1 : -1, list[e]};
        return e + 2;
    }

    int WalkColumns(int k) const
    {
        int total = 0;
        Run run;
        for (int e = runs[k]; e < runs[k + 1];) {
            e = Decode(e, run);
            total += run.size;
        }
        return total;
    }

    // The last target of the chain of nested targets that starts at k.
    int ChainLast(int k, int order) const
    {
        int last = k;
        while (last < order && Nested(last)) {
            ++last;
        }
        return last;
    }

    // Whether targets first .. last go packed: enough of them, and one
    // whose walk covers enough entries of L.
    bool Packs(int first, int last, const ChainPacking& packing) const
    {
        if (last - first + 1 < packing.minTargets) {
            return false;
        }
        for (int k = first; k <= last; ++k) {
            if (static_cast<long long>(WalkColumns(k)) * (Length(k) + 1) >= packing.fromEntries) {
                return true;
            }
        }
        return false;
    }

    // One past the subscript position of the run's last row.
    int End(const Run& run) const { return subStart[run.first] + Length(run.first); }

    // Takes the run's entries in the target's row: multipliers and offsets
    // from element base on, squares added in walk order, each column moved on
    // to its next entry. Returns the position of the target's row.
    int Take(const Run& run, int base, double& squares)
    {
        const int c0 = run.first;
        const int q = subStart[c0] + next[c0] - colStart[c0];
        ZEVRA_ASSERT(base + static_cast<long long>(run.size) <= capacity);
        int slot = run.slot;
        for (int t = 0; t < run.size; ++t, slot += run.step) {
            const int c = t == 0 ? c0 : columns[slot];
            const int position = next[c];
            next[c] = position + 1;
            const double value = factor[position];
            squares += value * value;
            multiplier[base + t] = value;
            offset[base + t] = position + 1;
        }
        return q;
    }

    // Applies the run taken at base, whose target row sits at position q, to
    // the rows at positions from .. from + count - 1.
    void Apply(const Run& run, int base, int q, int from, int count)
    {
        if (count <= 0) {
            return;
        }
        // The values of each column, shifted so that its entry in the row at
        // position from is the first applied: from > q.
        const double* const values = factor.At(from - q);
        if (wide) {
            e_dmaxpyiw(&count, &run.size, multiplier + base, offset + base, values, sub.At(from), updateSum);
        } else {
            e_dmaxpyi(&count, &run.size, multiplier + base, offset + base, values, sub.At(from), updateSum);
        }
    }

    // The pivot of column k; false when it is not positive (or NaN).
    bool Pivot(int k, double squares, double& reciprocal)
    {
        const double pivot = diag[k] - squares;
        if (!(pivot > 0.0)) {
            return false;
        }
        const double root = std::sqrt(pivot);
        diag[k] = root;
        reciprocal = 1.0 / root;
        next[k] = colStart[k];
        return true;
    }

    // Entries t .. t + count - 1 of column k lose their whole sums, then are
    // multiplied by the reciprocal.
    void Finish(int k, int t, int count, double reciprocal)
    {
        const int first = colStart[k] + t;
        const int rowShift = subStart[k] - colStart[k];
        for (int position = first; position < first + count; ++position) {
            const int rho = sub[position + rowShift];
            factor[position] = (factor[position] - update[rho]) * reciprocal;
            update[rho] = 0.0;
        }
    }

    // Target k with all its rows at once; false at a failing pivot.
    bool Target(int k)
    {
        double squares = 0.0;
        Run run;
        for (int e = runs[k]; e < runs[k + 1];) {
            e = Decode(e, run);
            const int q = Take(run, 0, squares);
            Apply(run, 0, q, q + 1, End(run) - q - 1);
        }
        double reciprocal = 0.0;
        if (!Pivot(k, squares, reciprocal)) {
            return false;
        }
        Finish(k, 0, Length(k), reciprocal);
        return true;
    }

    // Targets first .. last, whose columns nest (column j holds row j+1 and
    // then column j+1's rows): each of them first on the rows inside the
    // panel, then the rows below in blocks, every target per block, so that a
    // block of the sources' values is read from cache by all of them. For
    // every entry the terms and their order stay those of the reference.
    // Their runs hold at most n columns and n / 2 list entries in all. Returns the
    // failing column or 0, with the targets before it final.
    int Panel(int first, int last)
    {
        double reciprocal[PanelTargets];
        int base = 0;
        for (int k = first; k <= last; ++k) {
            double squares = 0.0;
            Run run;
            for (int e = runs[k]; e < runs[k + 1];) {
                const int entry = e - runs[first];
                e = Decode(e, run);
                const int q = Take(run, base, squares);
                const int end = End(run);
                int position = q + 1;
                while (position < end && sub[position] <= last) {
                    ++position;
                }
                Apply(run, base, q, q + 1, position - q - 1);
                ZEVRA_ASSERT(2LL * entry + 1 < capacity);
                cursor[2 * entry] = position;
                cursor[2 * entry + 1] = q;
                base += run.size;
            }
            if (!Pivot(k, squares, reciprocal[k - first])) {
                // The targets before k become final, as the reference leaves them.
                Below(first, k - 1, last, reciprocal);
                return k;
            }
            Finish(k, 0, last - k, reciprocal[k - first]);
        }
        Below(first, last, last, reciprocal);
        return 0;
    }

    // The rows below panel first .. last, shared by all its targets, in
    // blocks, for targets first .. lastTarget, whose rows inside the panel
    // are done.
    void Below(int first, int lastTarget, int last, const double* reciprocal)
    {
        const int below = Length(last);
        const int belowFirst = subStart[last];  // the rows below are sub[belowFirst ..]
        for (int block = 0; block < below; block += BlockRows) {
            const int blockEnd = block + BlockRows < below ? block + BlockRows : below;
            const int lastRow = sub[belowFirst + blockEnd - 1];
            int base = 0;
            for (int k = first; k <= lastTarget; ++k) {
                Run run;
                for (int e = runs[k]; e < runs[k + 1];) {
                    const int entry = e - runs[first];
                    e = Decode(e, run);
                    const int from = cursor[2 * entry];
                    const int end = End(run);
                    int position = from;
                    while (position < end && sub[position] <= lastRow) {
                        ++position;
                    }
                    Apply(run, base, cursor[2 * entry + 1], from, position - from);
                    cursor[2 * entry] = position;
                    base += run.size;
                }
                Finish(k, last - k + block, blockEnd - block, reciprocal[k - first]);
            }
        }
    }
};

}  // namespace

int NumericFactorizeBlocked(const FactorStructure& structure, const FactorValuesView& values,
                            const ScheduleView& schedule, int panelFrom, bool wideVectors,
                            const ScheduledFactorWork& work, const ChainPacking* packing)
{
    const int order = structure.order;
    Factorization f{structure.columnStart,
                    values.factorValues,
                    structure.subscriptStart,
                    structure.subscripts,
                    values.diagonal,
                    schedule.runStart,
                    schedule.runList,
                    schedule.runColumns,
                    OneBased<int>(work.nextEntry),
                    OneBased<double>(work.updateSum),
                    work.updateSum,
                    work.runMultiplier,
                    work.runOffset,
                    work.runCursor,
                    wideVectors,
                    order};
    for (int v = 0; v < order; ++v) {
        work.updateSum[v] = 0.0;
    }

    // A target whose walk covers at least panelFrom entries of L starts a
    // panel, as long as the work arrays hold it; nextEntry(c) follows each
    // column's entry in the current target's row, as in the reference.
    int k = 1;
    int chainsLookedAt = 0;  // targets up to this one start no packed chain
    while (k <= order) {
        if (packing != nullptr && k > chainsLookedAt) {
            const int chainLast = f.ChainLast(k, order);
            if (f.Packs(k, chainLast, *packing)) {
                const int failed = FactorNestedChainPacked(structure, values, schedule, k, chainLast,
                                                           packing->vectors, packing->work);
                if (failed != 0) {
                    return failed;
                }
                k = chainLast + 1;
                continue;
            }
            chainsLookedAt = chainLast;
        }
        int last = k;
        int walkColumns = f.WalkColumns(k);
        const bool large = static_cast<long long>(walkColumns) * (f.Length(k) + 1) >= panelFrom;
        while (large && last < order && last - k + 1 < PanelTargets && f.Nested(last) &&
               f.runs[last + 2] - f.runs[k] <= order / 2) {
            const int more = f.WalkColumns(last + 1);
            if (more > order - walkColumns) {
                break;
            }
            walkColumns += more;
            ++last;
        }
        const int failed = last == k ? (f.Target(k) ? 0 : k) : f.Panel(k, last);
        if (failed != 0) {
            return failed;
        }
        k = last + 1;
    }
    return 0;
}
