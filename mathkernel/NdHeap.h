#pragma once

// Binary max-heap of nodes keyed by an outside array (key[v]); ties go to the
// smaller node number, so the order of removal depends on the keys alone.
// pos[v] is v's place in node[], -1 when v is not in the heap.
struct NdHeap {
    int* node;
    int* pos;
    const int* key;
    int size;

    bool Above(int a, int b) const { return key[a] > key[b] || (key[a] == key[b] && a < b); }

    void Place(int i, int v)
    {
        node[i] = v;
        pos[v] = i;
    }

    void SiftUp(int i)
    {
        const int v = node[i];
        while (i > 0) {
            const int parent = (i - 1) / 2;
            if (!Above(v, node[parent])) break;
            Place(i, node[parent]);
            i = parent;
        }
        Place(i, v);
    }

    void SiftDown(int i)
    {
        const int v = node[i];
        for (;;) {
            int child = 2 * i + 1;
            if (child >= size) break;
            if (child + 1 < size && Above(node[child + 1], node[child])) ++child;
            if (!Above(node[child], v)) break;
            Place(i, node[child]);
            i = child;
        }
        Place(i, v);
    }

    void Insert(int v)
    {
        node[size] = v;
        pos[v] = size;
        ++size;
        SiftUp(size - 1);
    }

    // Files v at the end without restoring the order; a run of Appends ends
    // with Build. The node on top afterwards is the same as after Inserts,
    // since the order of nodes (key, then number) has no ties.
    void Append(int v)
    {
        node[size] = v;
        pos[v] = size;
        ++size;
    }

    // Heap order over the whole array, bottom-up (Floyd): linear time.
    void Build()
    {
        for (int i = size / 2 - 1; i >= 0; --i) SiftDown(i);
    }

    // Restores the heap after key[v] changed; nothing when v is absent.
    void Update(int v)
    {
        const int i = pos[v];
        if (i < 0) return;
        SiftUp(i);
        SiftDown(pos[v]);
    }

    // The same after key[v] grew, or after it shrank.
    void Raised(int v)
    {
        if (pos[v] >= 0) SiftUp(pos[v]);
    }
    void Lowered(int v)
    {
        if (pos[v] >= 0) SiftDown(pos[v]);
    }

    void Remove(int v)
    {
        const int i = pos[v];
        if (i < 0) return;
        pos[v] = -1;
        --size;
        if (i == size) return;
        const int moved = node[size];
        Place(i, moved);
        SiftUp(i);
        SiftDown(pos[moved]);
    }

    // Empties the heap, leaving pos[] at -1 for every node it held.
    void Clear()
    {
        for (int i = 0; i < size; ++i) pos[node[i]] = -1;
        size = 0;
    }
};
