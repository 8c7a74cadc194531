#include "CholeskyKernels.h"

#include <cstdlib>
#include <utility>

// An order of the columns for the backward substitution that works two
// independent columns side by side wherever the elimination tree allows.
// Column j's dot product reads x at the rows of column j, all of them
// ancestors of j, so j is ready once its parent (its first row) is solved;
// the columns without rows (the roots) are ready at once. The ready columns
// wait on a stack; each step takes two of them (one when only one waits):
// the top one and, of the next two, the one nearer it in length. Their
// children join the stack. Each column's own arithmetic is that of
// the descending walk, so the order changes no bit of the solution, and two
// dot products in flight overlap the latency of their additions.
//
// order(1 .. n) receives the columns, 1-based; a negative entry -j means that
// column j is worked together with the column in the next entry. The stack
// lives in the unwritten tail of order: every column is either written,
// waiting or not yet ready, so the two never meet. The work's childHead and
// nextChild hold the lists of children. Assumes the storage of a
// SymbolicFactorize, whose first row of each column is its parent.
void OrderBackwardColumns(const FactorStructure& structure, int* order, const BackwardOrderWork& work)
{
    const int columns = structure.order;
    const OneBased<int> head(work.childHead);
    const OneBased<int> next(work.nextChild);

    for (int j = 1; j <= columns; ++j) {
        head[j] = 0;
    }
    // Columns from last to first, each put before its siblings, so every
    // list runs in increasing column order and the last child, which a
    // postorder numbers just below its parent, is taken first.
    int roots = 0;
    for (int j = columns; j >= 1; --j) {
        int& list = structure.ColumnLength(j) > 0 ? head[structure.RowOf(j, 0)] : roots;
        next[j] = list;
        list = j;
    }

    int written = 0;
    int waiting = 0;
    auto push = [&](int column) {
        order[columns - 1 - waiting] = column;
        ++waiting;
    };
    auto pop = [&]() {
        --waiting;
        return order[columns - 1 - waiting];
    };
    for (int root = roots; root != 0; root = next[root]) {
        push(root);
    }
    while (waiting > 0) {
        const int first = pop();
        if (waiting == 0) {
            order[written++] = first;
            for (int child = head[first]; child != 0; child = next[child]) {
                push(child);
            }
            continue;
        }
        // Of the next two waiting, the one nearer the first in length, so
        // that neither chain runs on alone for long.
        int second = pop();
        if (waiting > 0) {
            int& next = order[columns - waiting];
            const int length = structure.ColumnLength(first);
            const int gapSecond = std::abs(structure.ColumnLength(second) - length);
            const int gapNext = std::abs(structure.ColumnLength(next) - length);
            if (gapNext < gapSecond) {
                std::swap(second, next);
            }
        }
        order[written++] = -first;
        order[written++] = second;
        for (int child = head[first]; child != 0; child = next[child]) {
            push(child);
        }
        for (int child = head[second]; child != 0; child = next[child]) {
            push(child);
        }
    }
}
