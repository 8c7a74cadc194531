#pragma once

#include "FactorSchedule.h"

// The walk of NumericFactorize's linked lists replayed on runs instead of
// columns, shared by the staging walk and the filling one of the schedule.
//
// A node is a run: columns that follow one another in the walk and share the
// stretch of subscripts from the row whose list holds the node. All its
// columns have the same next row, so a node moves from list to list whole,
// and since the reference moves its columns one by one to the head of the
// next list, their order reverses with every move. A finished column starts
// a node of its own, numbered by that column; a node that arrives at the
// head of a list whose head node shares its stretch is joined to it, in
// front. A node's columns sit in runColumns as a deque within the room its
// record names: walk order is first, first + d, ... for its |count| columns,
// d the sign of count; a full deque is copied to larger room, and the slots
// it leaves keep serving the runs recorded from them.

// The nodes, one record of NodeRecordInts ints each (FactorSchedule.h) so
// that a visit touches one cache line: list link, row position, end of the
// stretch, and the deque of columns in runColumns with its room.
template <class Recorder>
class ScheduleNodes {
public:
    ScheduleNodes(int* nodeRecords, Recorder& recorder) : records(nodeRecords), recorder(recorder) {}

    int& Link(int node) { return Field(node, 0); }
    // Only a hint: the node's record is wanted soon.
    void Request(int node) { __builtin_prefetch(&Field(node, 0)); }
    // Position in subscripts of the row whose list holds the node.
    int& Row(int node) { return Field(node, 1); }
    // One past the position of its last row.
    int& End(int node) { return Field(node, 2); }

    int Size(int node) { return Count(node) > 0 ? Count(node) : -Count(node); }
    int Step(int node) { return Count(node) > 0 ? 1 : -1; }
    // Slot of the t-th column in walk order (t from 0).
    int Slot(int node, int t) { return First(node) + Step(node) * t; }

    void Start(int node, int column, int row, int end)
    {
        const int slot = recorder.Reserve(1);
        recorder.Write(slot, column);
        RoomLow(node) = slot;
        RoomHigh(node) = slot;
        First(node) = slot;
        Count(node) = 1;
        Row(node) = row;
        End(node) = end;
    }

    // The walk order read backwards, as moving the columns one by one to
    // the head of another list leaves them.
    void Reverse(int node)
    {
        First(node) = Slot(node, Size(node) - 1);
        Count(node) = -Count(node);
    }

    // Walk order becomes the columns of front, then those of node's; the
    // one of the two that is left is empty. The shorter is copied into the
    // other, which is returned.
    int Join(int front, int node)
    {
        if (Size(front) <= Size(node)) {
            Reserve(node, Size(front));
            for (int t = Size(front) - 1; t >= 0; --t) {
                const int slot = First(node) - Step(node);
                recorder.Copy(Slot(front, t), slot);
                First(node) = slot;
                Count(node) += Step(node);
            }
            return node;
        }
        Reserve(front, Size(node));
        for (int t = 0; t < Size(node); ++t) {
            recorder.Copy(Slot(node, t), Slot(front, Size(front)));
            Count(front) += Step(front);
        }
        return front;
    }

private:
    int& Field(int node, int field) { return records[static_cast<long>(node - 1) * NodeRecordInts + field]; }
    int& First(int node) { return Field(node, 3); }
    int& Count(int node) { return Field(node, 4); }
    int& RoomLow(int node) { return Field(node, 5); }
    int& RoomHigh(int node) { return Field(node, 6); }

    // Makes room for extra more columns on either side, copying the deque
    // into fresh room for as many columns again on both sides if needed.
    void Reserve(int node, int extra)
    {
        const int size = Size(node);
        const int low = First(node) < Slot(node, size - 1) ? First(node) : Slot(node, size - 1);
        const int high = low + size - 1;
        if (low - extra >= RoomLow(node) && high + extra <= RoomHigh(node)) {
            return;
        }
        const int room = size + extra + 1;
        const int newLow = recorder.Reserve(3 * room);
        const int start = newLow + room;
        for (int t = 0; t < size; ++t) {
            recorder.Copy(Slot(node, t), start + t);
        }
        RoomLow(node) = newLow;
        RoomHigh(node) = newLow + 3 * room - 1;
        First(node) = start;
        Count(node) = size;
    }

    int* records;
    Recorder& recorder;
};

// A target's walk starts with a chain of dependent loads: its head node's
// record, then the subscript of that node's next row. While target k is
// walked, the record of the head LookAhead targets on is requested, and the
// subscript of the head half as far on, whose record was requested before.
// Heads pushed in the meantime were just touched. Only hints: the walk and
// its result stay the same.
constexpr int LookAhead = 4;

template <class Recorder>
void WalkFactorSchedule(const FactorStructure& structure, const ScheduleWalkWork& work, Recorder& recorder)
{
    const int order = structure.order;
    const OneBased<const int> colStart = structure.columnStart;
    const OneBased<const int> subStart = structure.subscriptStart;
    const OneBased<const int> sub = structure.subscripts;
    const OneBased<int> head(work.listHead);
    ScheduleNodes<Recorder> nodes(work.nodeRecords, recorder);

    // Puts node at the head of row r's list, whose row position is q; a head
    // node with the same stretch is joined to it, behind it in walk order.
    auto pushHead = [&](int node, int r, int q) {
        const int top = head[r];
        if (top != 0 && nodes.Row(top) == q && nodes.End(top) == nodes.End(node)) {
            const int joined = nodes.Join(node, top);
            const int after = nodes.Link(top);
            nodes.Row(joined) = q;
            nodes.End(joined) = nodes.End(node);
            nodes.Link(joined) = after;
            head[r] = joined;
            return;
        }
        nodes.Row(node) = q;
        nodes.Link(node) = top;
        head[r] = node;
    };

    for (int v = 1; v <= order; ++v) {
        head[v] = 0;
    }
    for (int k = 1; k <= order; ++k) {
        recorder.BeginTarget(k);
        if (k + LookAhead <= order && head[k + LookAhead] != 0) {
            nodes.Request(head[k + LookAhead]);
        }
        if (k + LookAhead / 2 <= order && head[k + LookAhead / 2] != 0) {
            __builtin_prefetch(sub.At(nodes.Row(head[k + LookAhead / 2]) + 1));
        }
        int node = head[k];
        while (node != 0) {
            const int following = nodes.Link(node);
            // A node of one column holds the column it is numbered by.
            recorder.Run(node, nodes.Slot(node, 0), nodes.Size(node) * nodes.Step(node));
            const int q = nodes.Row(node) + 1;
            if (q < nodes.End(node)) {
                nodes.Reverse(node);
                pushHead(node, sub[q], q);
            }
            node = following;
        }

        const int length = colStart[k + 1] - colStart[k];
        if (length > 0) {
            const int q = subStart[k];
            nodes.Start(k, k, q, q + length);
            pushHead(k, sub[q], q);
        }
    }
    recorder.BeginTarget(order + 1);
}
