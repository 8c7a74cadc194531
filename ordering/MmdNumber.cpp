#include "MmdState.h"

// Numbers the nodes from the elimination sequence, kept from the last
// eliminated element back to the first: each element's supernode takes the
// highest numbers still free, so supernodes come out whole and in elimination
// order. invPerm holds the member lists on entry and the old-to-new numbers on
// return, perm the new-to-old ones. Returns false when the sequence does not
// cover every node exactly once (only for a graph that is not symmetric).
bool MmdNumber(MmdState& s, int* invPerm, int* perm)
{
    const OneBased<int> newNumber(invPerm);  // overwrites memberNext entry by entry
    const OneBased<int> oldNumber(perm);
    int top = s.n;
    for (int element = s.lastEliminated; element != 0; element = s.forward[element]) {
        int member = element;
        do {
            if (top < 1) return false;
            int following = s.memberNext[member];
            newNumber[member] = top--;
            member = following;
        } while (member != element);
    }
    if (top != 0) return false;
    for (int v = 1; v <= s.n; ++v) oldNumber[v] = 0;
    for (int v = 1; v <= s.n; ++v) {
        int k = newNumber[v];
        if (k < 1 || k > s.n || oldNumber[k] != 0) return false;
        oldNumber[k] = v;
    }
    return true;
}
