#pragma once

// The walk of NumericFactorize's linked lists replayed on runs instead of
// columns, shared by the counting and the filling pass of the schedule.
//
// A node is a run: columns that follow one another in the walk and share the
// stretch of subscripts from the row whose list holds the node. All its
// columns have the same next row, so a node moves from list to list whole,
// and since the reference moves its columns one by one to the head of the
// next list, their order reverses with every move. A finished column joins
// the head node of its first row's list when it shares that node's stretch,
// otherwise it starts a node of its own, numbered by that column. A node's
// columns sit in runColumns between nodeRoomLow and nodeRoomHigh as a
// deque: walk order is nodeFirst, nodeFirst + d, ... for the |nodeCount|
// columns, d the sign of nodeCount; a full deque is copied to larger room,
// and the slots it leaves keep serving the runs recorded from them.

// The deques of the nodes in runColumns, with their room.
template <class Recorder>
class ScheduleNodes {
public:
    ScheduleNodes(int* nodeFirst, int* nodeCount, int* nodeRoomLow, int* nodeRoomHigh, Recorder& recorder)
        : first(nodeFirst - 1), count(nodeCount - 1), roomLow(nodeRoomLow - 1), roomHigh(nodeRoomHigh - 1),
          recorder(recorder)
    {
    }

    int Size(int node) const { return count[node] > 0 ? count[node] : -count[node]; }
    int Step(int node) const { return count[node] > 0 ? 1 : -1; }
    // Slot of the t-th column in walk order (t from 0).
    int Slot(int node, int t) const { return first[node] + Step(node) * t; }

    void Start(int node, int column)
    {
        const int slot = recorder.Reserve(1);
        recorder.Write(slot, column);
        roomLow[node] = slot;
        roomHigh[node] = slot;
        first[node] = slot;
        count[node] = 1;
    }

    // The walk order read backwards, as moving the columns one by one to
    // the head of another list leaves them.
    void Reverse(int node)
    {
        first[node] = Slot(node, Size(node) - 1);
        count[node] = -count[node];
    }

    // Walk order becomes the columns of front, then those of node's; front is
    // left empty. The shorter of the two is copied into the other.
    int Join(int front, int node)
    {
        if (Size(front) <= Size(node)) {
            Reserve(node, Size(front));
            for (int t = Size(front) - 1; t >= 0; --t) {
                const int slot = first[node] - Step(node);
                recorder.Copy(Slot(front, t), slot);
                first[node] = slot;
                count[node] += Step(node);
            }
            return node;
        }
        Reserve(front, Size(node));
        for (int t = 0; t < Size(node); ++t) {
            recorder.Copy(Slot(node, t), Slot(front, Size(front)));
            count[front] += Step(front);
        }
        return front;
    }

private:
    // Makes room for extra more columns on either side, copying the deque
    // into fresh room for as many columns again on both sides if needed.
    void Reserve(int node, int extra)
    {
        const int size = Size(node);
        const int low = first[node] < Slot(node, size - 1) ? first[node] : Slot(node, size - 1);
        const int high = low + size - 1;
        if (low - extra >= roomLow[node] && high + extra <= roomHigh[node]) {
            return;
        }
        const int room = size + extra + 1;
        const int newLow = recorder.Reserve(3 * room);
        const int start = newLow + room;
        for (int t = 0; t < size; ++t) {
            recorder.Copy(Slot(node, t), start + t);
        }
        roomLow[node] = newLow;
        roomHigh[node] = newLow + 3 * room - 1;
        first[node] = start;
        count[node] = size;
    }

    int* first;
    int* count;
    int* roomLow;
    int* roomHigh;
    Recorder& recorder;
};

template <class Recorder>
void WalkFactorSchedule(int order, const int* columnStart, const int* subscriptStart, const int* subscripts,
                        int* listHead, int* nodeLink, int* nodeFirst, int* nodeCount, int* nodeRow,
                        int* nodeRoomLow, int* nodeRoomHigh, Recorder& recorder)
{
    // 1-based views.
    const int* const colStart = columnStart - 1;
    const int* const subStart = subscriptStart - 1;
    const int* const sub = subscripts - 1;
    int* const head = listHead - 1;
    int* const link = nodeLink - 1;
    int* const row = nodeRow - 1;
    ScheduleNodes<Recorder> nodes(nodeFirst, nodeCount, nodeRoomLow, nodeRoomHigh, recorder);

    // One past the subscript position of the last row of node c (numbered by
    // a column whose stretch it shares).
    auto stretchEnd = [&](int c) { return subStart[c] + colStart[c + 1] - colStart[c]; };

    // Puts node at the head of row r's list, whose row position is q; a head
    // node with the same stretch is joined to it, behind it in walk order.
    auto pushHead = [&](int node, int r, int q) {
        const int top = head[r];
        if (top != 0 && row[top] == q && stretchEnd(top) == stretchEnd(node)) {
            const int joined = nodes.Join(node, top);
            row[joined] = q;
            link[joined] = link[top];
            head[r] = joined;
            return;
        }
        row[node] = q;
        link[node] = top;
        head[r] = node;
    };

    for (int v = 1; v <= order; ++v) {
        head[v] = 0;
    }
    for (int k = 1; k <= order; ++k) {
        recorder.BeginTarget(k);
        int node = head[k];
        while (node != 0) {
            const int following = link[node];
            // A node of one column holds the column it is numbered by.
            recorder.Run(node, nodes.Slot(node, 0), nodes.Size(node) * nodes.Step(node));
            const int q = row[node] + 1;
            if (q < stretchEnd(node)) {
                nodes.Reverse(node);
                pushHead(node, sub[q], q);
            }
            node = following;
        }

        if (colStart[k + 1] > colStart[k]) {
            nodes.Start(k, k);
            pushHead(k, sub[subStart[k]], subStart[k]);
        }
    }
    recorder.BeginTarget(order + 1);
}
