#include "NdGraphRecord.h"

#include <algorithm>

namespace {

// Parts of at most this many nodes are ordered by minimum degree, and up to
// kDenseLeafNodes where the nodes have at least kDenseLeafDegree neighbours
// on average (27-point stencils, finite elements with several unknowns per
// node): there a separator is thick for the part it splits off, the halo
// ordering does as well on the whole part, and the bisections it saves are
// the dearest of the dissection (3D 27-point 30^3: nd 211 -> 189 ms, nnz(L)
// 7.693M -> 7.671M).
const int kLeafNodes = 200;
const int kDenseLeafNodes = 300;
const int kDenseLeafDegree = 10;

// Connected components of g: where[v] receives the component number of v,
// numbered by their lowest node. Returns the number of components.
int LabelComponents(const NdGraph& g, const NdScratch& s, int* where)
{
    for (int v = 0; v < g.n; ++v) where[v] = -1;
    int components = 0;
    for (int root = 0; root < g.n; ++root) {
        if (where[root] >= 0) continue;
        int head = 0;
        int tail = 0;
        where[root] = components;
        s.queue[tail++] = root;
        while (head < tail) {
            const int v = s.queue[head++];
            for (int p = g.start[v]; p < g.start[v + 1]; ++p) {
                const int u = g.adj[p];
                if (where[u] < 0) {
                    where[u] = components;
                    s.queue[tail++] = u;
                }
            }
        }
        ++components;
    }
    return components;
}

// Writes the subgraphs induced by the parts 0 .. parts-1 of where (nodes of
// other values are left out) as records from stack.top on, in part order,
// each with the block of positions after the previous part's, the first at
// firstPosition; empty parts get no record. The records are to be moved
// down by `shift` ints afterwards, and each links to the one before it at
// its final offset, the first to `below`. Returns the final offset of the
// last record (`below` when every part is empty), or -2 when the stack is full.
long long WriteParts(const NdGraph& g, const int* label, const int* where, int parts, int firstPosition,
                     long long below, long long shift, NdArena& stack, const NdScratch& s)
{
    int* nodes = s.count;     // per part: nodes, then the next local number
    int* entries = s.order;   // per part: list entries, then the next list position
    int* local = s.marker;    // node -> its number in its part
    // Per part, its record's offset in the stack, 64-bit in two ints (the
    // matching's array is free while a graph is split).
    int* offsetLow = s.queue;
    int* offsetHigh = s.match;
    const auto setOffset = [&](int part, long long offset) {
        const unsigned long long bits = static_cast<unsigned long long>(offset);
        offsetLow[part] = static_cast<int>(static_cast<unsigned>(bits & 0xffffffffULL));
        offsetHigh[part] = static_cast<int>(static_cast<unsigned>(bits >> 32));
    };
    const auto offsetOf = [&](int part) {
        return static_cast<long long>(static_cast<unsigned long long>(static_cast<unsigned>(offsetLow[part])) |
                                      (static_cast<unsigned long long>(static_cast<unsigned>(offsetHigh[part])) << 32));
    };
    // No edge joins two parts (they are components, or the sides of a vertex
    // separator), so a part's entries are its nodes' degrees less the edges
    // from the nodes left out, which are few: only their lists are read.
    for (int part = 0; part < parts; ++part) nodes[part] = entries[part] = 0;
    for (int v = 0; v < g.n; ++v) {
        const int part = where[v];
        if (part >= 0 && part < parts) {
            local[v] = nodes[part]++;
            entries[part] += g.start[v + 1] - g.start[v];
            continue;
        }
        for (int p = g.start[v]; p < g.start[v + 1]; ++p) {
            const int other = where[g.adj[p]];
            if (other >= 0 && other < parts) --entries[other];
        }
    }
    // Lay out the records.
    long long last = below;
    int position = firstPosition;
    for (int part = 0; part < parts; ++part) {
        setOffset(part, -1);
        if (nodes[part] == 0) continue;
        const long long offset = stack.top;
        int* record = stack.Take(NdRecordSize(nodes[part], entries[part]));
        if (record == nullptr) return -2;
        record[0] = nodes[part];
        record[1] = entries[part];
        record[2] = position;
        NdSetBelow(record, last);
        record[kNdHeaderInts] = 0;
        position += nodes[part];
        setOffset(part, offset);
        last = offset - shift;
        nodes[part] = 0;
        entries[part] = 0;
    }
    for (int v = 0; v < g.n; ++v) {
        const int part = where[v];
        if (part < 0 || part >= parts) continue;
        int* record = stack.base + offsetOf(part);
        NdGraph sub = NdRecordGraph(record);
        const int k = nodes[part]++;
        int m = entries[part];
        for (int p = g.start[v]; p < g.start[v + 1]; ++p) {
            const int u = g.adj[p];
            if (where[u] == part) {
                // Within the entries counted for the part, so inside its record.
                ZEVRA_ASSERT(m < sub.m);
                sub.adj[m++] = local[u];
            }
        }
        sub.start[k + 1] = m;
        entries[part] = m;
        sub.nodeWeight[k] = g.nodeWeight[v];
        NdRecordLabel(record)[k] = label[v];
    }
    for (int part = 0; part < parts; ++part) {
        ZEVRA_ASSERT(offsetOf(part) < 0 || NdGraphIsWellFormed(NdRecordGraph(stack.base + offsetOf(part)), false));
    }
    return last;
}

}  // namespace

// The records form a stack: the top one is taken off, ordered as a leaf (by
// minimum degree with its halo, or plain minimum degree when that is too
// large) or
// split (into its components, or by a separator numbered last in its block),
// and its parts are written above it and then moved down into its place.
// The records on the stack are disjoint induced subgraphs of the root, so
// together with the parts being written they never need more than twice
// the root's size.
void NdDissect(NdArena& stack, long long rootOffset, const NdGraph& root, int* rootLocal, NdArena& levels,
               const NdScratch& s, int* positionNode)
{
    long long offset = rootOffset;
    while (offset >= 0) {
        int* record = stack.base + offset;
        const NdGraph g = NdRecordGraph(record);
        const int* label = NdRecordLabel(record);
        const int first = record[2];
        const long long below = NdBelow(record);
        int* where = s.whereFine;

        const bool dense = g.m >= static_cast<long long>(kDenseLeafDegree) * g.n;
        bool leaf = g.n <= (dense ? kDenseLeafNodes : kLeafNodes);
        int parts = 0;
        if (!leaf) {
            parts = LabelComponents(g, s, where);
            if (parts == 1) {
                NdBisect(g, levels, s, where);
                parts = 2;
                int largest[3] = {0, 0, 0};
                for (int v = 0; v < g.n; ++v) ++largest[where[v]];
                // A split that leaves one part the whole graph would not end.
                leaf = std::max(largest[0], largest[1]) == g.n;
            }
        }
        if (!leaf) {
            int separatorPosition = first + g.n;
            for (int v = g.n - 1; v >= 0; --v) {
                if (where[v] == kNdSeparator) positionNode[--separatorPosition] = label[v];
            }
            const long long partsStart = stack.top;
            const long long shift = partsStart - offset;
            const long long last = WriteParts(g, label, where, parts, first, below, shift, stack, s);
            if (last != -2) {
                // Move the parts down over the record they came from.
                std::copy(stack.base + partsStart, stack.base + stack.top, stack.base + offset);
                stack.top -= shift;
                offset = last;
                continue;
            }
            stack.top = partsStart;
        }
        int* order = s.queue;
        int* space = levels.base + levels.top;
        if (!NdHaloOrder(g, label, root, rootLocal, space, levels.capacity - levels.top, order)) {
            NdLeafOrder(g, space, order);
        }
        for (int k = 0; k < g.n; ++k) positionNode[first + k] = label[order[k]];
        stack.top = offset;
        offset = below;
    }
}
