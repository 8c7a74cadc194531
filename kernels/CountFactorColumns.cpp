#include "CholeskyKernels.h"

#include <climits>

namespace {

// Root of x's set in the ancestor forest, halving the path on the way up.
int FindSet(OneBased<int> ancestor, int x)
{
    while (ancestor[x] != x) {
        ancestor[x] = ancestor[ancestor[x]];
        x = ancestor[x];
    }
    return x;
}

}  // namespace

// Column counts of L for the ordering perm/invPerm without its structure
// (Gilbert, Ng and Peyton): the elimination tree by Liu's algorithm with path
// compression, a postorder of it, and for every row i the leaves of its row
// subtree, each adding one to its column and removing one at the common
// ancestor of it and the previous leaf (Tarjan's offline least common
// ancestors); subtree sums of those weights are the counts. Runs in about the
// time of one pass over the graph. Repeated neighbours and self-loops change
// nothing. The subscript bound adds the lengths of the columns that no child
// column covers (a child with exactly one row more, which SymbolicFactorize
// then points into); no other column writes more rows than it has. Returns
// 1 when the count of entries passes 2^31 - 2, else 0.
int CountFactorColumns(const OrderedGraph& graph, const ColumnCountWork& work, int& factorNonzeros,
                       int& subscriptBound)
{
    const int order = graph.order;
    const OneBased<const int> adj = graph.adjStart;
    const OneBased<const int> neighbour = graph.adjList;
    const OneBased<const int> newToOld = graph.perm;
    const OneBased<const int> oldToNew = graph.invPerm;
    // 1-based views of the work arrays.
    const OneBased<int> up(work.parent);
    const OneBased<int> anc(work.ancestor);
    const OneBased<int> postOf(work.postIndex);
    const OneBased<int> nodeAt(work.postNode);
    const OneBased<int> first(work.firstDescendant);
    const OneBased<int> last(work.lastPost);
    const OneBased<int> leaf(work.previousLeaf);
    const OneBased<int> count(work.columnCount);

    // Elimination tree: each earlier neighbour's current root becomes a child of k.
    for (int k = 1; k <= order; ++k) {
        up[k] = 0;
        anc[k] = 0;
        const int v = newToOld[k];
        for (int p = adj[v]; p < adj[v + 1]; ++p) {
            int r = oldToNew[neighbour[p]];
            while (r < k) {
                const int next = anc[r];
                anc[r] = k;
                if (next == 0) {
                    up[r] = k;
                    break;
                }
                if (next == k) {
                    break;
                }
                r = next;
            }
        }
    }

    // Postorder by a depth-first walk with an explicit stack (held in count),
    // children in increasing order: child lists are kept in last (heads) and
    // leaf (next sibling), filled from the highest node down.
    int rootHead = 0;
    for (int k = order; k >= 1; --k) {
        last[k] = 0;
    }
    for (int k = order; k >= 1; --k) {
        int& head = up[k] != 0 ? last[up[k]] : rootHead;
        leaf[k] = head;
        head = k;
    }
    int postCount = 0;
    for (int root = rootHead; root != 0; root = leaf[root]) {
        int top = 1;
        count[1] = root;
        while (top > 0) {
            const int node = count[top];
            const int child = last[node];
            if (child != 0) {
                last[node] = leaf[child];
                count[++top] = child;
            } else {
                --top;
                postOf[node] = ++postCount;
                nodeAt[postCount] = node;
            }
        }
    }

    // First descendant of every node, in postorder numbers.
    for (int k = 1; k <= order; ++k) {
        first[k] = 0;
    }
    for (int p = 1; p <= order; ++p) {
        const int j = nodeAt[p];
        if (first[j] == 0) {
            first[j] = p;
        }
        if (up[j] != 0 && first[up[j]] == 0) {
            first[up[j]] = first[j];
        }
    }

    // Weights: one for every leaf of a row subtree, minus one at the common
    // ancestor of consecutive leaves and at the parent of every row's root.
    for (int k = 1; k <= order; ++k) {
        count[k] = 0;
        last[k] = 0;
        leaf[k] = 0;
        anc[k] = k;
    }
    for (int p = 1; p <= order; ++p) {
        const int j = nodeAt[p];
        if (up[j] != 0) {
            --count[up[j]];
        }
        if (last[j] == 0) {
            ++count[j];  // row j has no entry left of the diagonal: j is its subtree's only leaf
        }
        const int v = newToOld[j];
        for (int q = adj[v]; q < adj[v + 1]; ++q) {
            const int i = oldToNew[neighbour[q]];
            if (i <= j) {
                continue;
            }
            if (first[j] > last[i]) {
                ++count[j];
                if (leaf[i] != 0) {
                    --count[FindSet(anc, leaf[i])];
                }
                leaf[i] = j;
            }
            last[i] = p;
        }
        if (up[j] != 0) {
            anc[j] = up[j];
        }
    }

    // Subtree sums give the column counts, diagonal included.
    for (int p = 1; p <= order; ++p) {
        const int j = nodeAt[p];
        if (up[j] != 0) {
            count[up[j]] += count[j];
        }
    }

    // Columns covered by a child with one row more write no subscripts.
    for (int k = 1; k <= order; ++k) {
        last[k] = 0;
    }
    for (int k = 1; k <= order; ++k) {
        if (up[k] != 0 && count[k] == count[up[k]] + 1) {
            last[up[k]] = 1;
        }
    }
    long long entries = 0;
    long long bound = 0;
    for (int k = 1; k <= order; ++k) {
        const long long length = count[k] - 1;
        entries += length;
        if (last[k] == 0) {
            bound += length;
        }
    }
    if (entries > INT_MAX - 1) {
        return 1;
    }
    factorNonzeros = static_cast<int>(entries);
    subscriptBound = static_cast<int>(bound);
    return 0;
}
