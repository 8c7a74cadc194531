#pragma once

// Binary max-heap of nodes keyed by an outside array (key[v]); ties go to the
// smaller node number, so the order of removal depends on the keys alone.
// pos[v] is v's place in node[], -1 when v is not in the heap. entryKey[i]
// holds the key node[i] was filed by: never below its key, since a key that
// shrinks is left in place (Lowered) and mended only when its node comes to
// the top. The filed keys form a heap, so the top's filed key bounds every
// key, and once it equals its node's own key that node is the largest.
struct NdHeap {
    int* node;
    int* entryKey;
    int* pos;
    const int* key;
    int size;

    static bool Above(int keyA, int a, int keyB, int b) { return keyA > keyB || (keyA == keyB && a < b); }

    void Place(int i, int v, int k)
    {
        node[i] = v;
        entryKey[i] = k;
        pos[v] = i;
    }

    void SiftUp(int i)
    {
        const int v = node[i];
        const int k = entryKey[i];
        while (i > 0) {
            const int parent = (i - 1) / 2;
            if (!Above(k, v, entryKey[parent], node[parent])) break;
            Place(i, node[parent], entryKey[parent]);
            i = parent;
        }
        Place(i, v, k);
    }

    void SiftDown(int i)
    {
        const int v = node[i];
        const int k = entryKey[i];
        for (;;) {
            int child = 2 * i + 1;
            if (child >= size) break;
            if (child + 1 < size && Above(entryKey[child + 1], node[child + 1], entryKey[child], node[child])) ++child;
            if (!Above(entryKey[child], node[child], k, v)) break;
            Place(i, node[child], entryKey[child]);
            i = child;
        }
        Place(i, v, k);
    }

    void Insert(int v)
    {
        Place(size, v, key[v]);
        ++size;
        SiftUp(size - 1);
    }

    // Files v at the end without restoring the order; a run of Appends ends
    // with Build. The node on top afterwards is the same as after Inserts,
    // since the order of nodes (key, then number) has no ties.
    void Append(int v)
    {
        Place(size, v, key[v]);
        ++size;
    }

    // Heap order over the whole array, bottom-up (Floyd): linear time.
    void Build()
    {
        for (int i = size / 2 - 1; i >= 0; --i) SiftDown(i);
    }

    // The node of largest key (and smallest number among those), -1 when
    // the heap is empty: filed keys above their node's own are mended first.
    int Top()
    {
        while (size > 0 && entryKey[0] != key[node[0]]) {
            entryKey[0] = key[node[0]];
            SiftDown(0);
        }
        return size > 0 ? node[0] : -1;
    }

    // Restores the heap after key[v] grew; nothing when v is absent or its
    // filed key, from before it shrank, is still not below it.
    void Raised(int v)
    {
        const int i = pos[v];
        if (i < 0 || entryKey[i] >= key[v]) return;
        entryKey[i] = key[v];
        SiftUp(i);
    }

    // After key[v] shrank: v stays where it is, filed by its old key.
    void Lowered(int) {}

    void Remove(int v)
    {
        const int i = pos[v];
        if (i < 0) return;
        pos[v] = -1;
        --size;
        if (i == size) return;
        const int moved = node[size];
        Place(i, moved, entryKey[size]);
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
