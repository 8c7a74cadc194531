/*
 * Checks a memory manager that hands out arrays in groups, binding them to the caller's pointers
 * through handles and naming each group by an integer id. The tests allocate mostly through one
 * helper, then compare pointers, group count and bytes held before and after releases. A return of
 * 0 means success. The id passes both ways: a successful call stores a positive id in it, and
 * passing the negated id of a live group attaches the new group to that one.
 */
#include "ZevraMemoryManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

// Under the address sanitizer an allocation that cannot be had must come back
// as null, as it does from the plain heap, rather than end the program.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    // The INT_MAX case of RefusesBadRequestsAndBindsNothing depends on this to see a refusal
    // instead of an abort.
    return "allocator_may_return_null=1";
}

namespace {

using Handle = ZevraTypeEncapMemory;
// Goes with count 0 in each unused slot; a positive count on it is refused, as a test below
// checks.
const Handle& Empty = ZevraTypeEncapMemory::EmptyEncapMem;

// One group of up to three arrays, the other slots empty.
long Allocate(ZevraMemoryManager& m, int& id, Handle h1, int c1, Handle h2 = Empty, int c2 = 0,
              Handle h3 = Empty, int c3 = 0)
{
    // Allocation takes eleven handle and count pairs: the three given here and eight empty ones.
    return m.Allocation(id, h1, c1, h2, c2, h3, c3, Empty, 0, Empty, 0, Empty, 0, Empty, 0, Empty, 0, Empty, 0,
                        Empty, 0, Empty, 0);
}

bool Aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }

TEST(MemoryManager, GroupOfMixedArraysIsBoundAlignedAndWritable)
{
    ZevraMemoryManager m(100);
    int* ints = nullptr;
    double* doubles = nullptr;
    int* more = nullptr;
    int id = 0;
    // Each handle refers to the pointer variable itself, which is how a null pointer comes back
    // bound.
    ASSERT_EQ(Allocate(m, id, Handle(ints), 5, Handle(doubles), 3, Handle(more), 7), 0);
    EXPECT_GT(id, 0);
    ASSERT_NE(ints, nullptr);
    ASSERT_NE(doubles, nullptr);
    ASSERT_NE(more, nullptr);
    // The arrays take 20, 24 and 28 bytes, none a multiple of 64, so the second and third are
    // aligned only if the manager pads between them.
    EXPECT_TRUE(Aligned(ints) && Aligned(doubles) && Aligned(more));
    // Arrays of one group do not overlap: fill all and read back.
    for (int i = 0; i < 5; ++i) ints[i] = i;
    for (int i = 0; i < 3; ++i) doubles[i] = 0.5 * i;
    for (int i = 0; i < 7; ++i) more[i] = -i;
    // Reading starts only after all three arrays are written, so a later array that ran into an
    // earlier one would show.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ints[i], i);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(doubles[i], 0.5 * i);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(more[i], -i);
    EXPECT_EQ(m.GroupCount(), 1);
    EXPECT_GE(m.BytesHeld(), 5 * sizeof(int) + 3 * sizeof(double) + 7 * sizeof(int));
}

// Groups below and past the size from which blocks are placed for huge pages
// (4 MB): every array aligned, each one's first and last element its own,
// and the bytes held those of the arrays, not of the rounded block.
TEST(MemoryManager, SmallAndLargeGroupsAreAlignedDisjointAndCountedByTheirArrays)
{
    struct Sizes {
        int doubles;
        int ints;
    };
    // 1 << 19 doubles are exactly 4 MB. The second case asks for 4193504 + 800 = 4194304 bytes,
    // right at the threshold before padding; the third passes it by 44 bytes, and the last takes
    // about 52 MB.
    for (const Sizes& sizes : {Sizes{1, 1}, Sizes{(1 << 19) - 100, 200}, Sizes{(1 << 19) + 3, 5},
                               Sizes{5 << 20, (3 << 20) + 1}}) {
        SCOPED_TRACE(std::to_string(sizes.doubles) + " doubles, " + std::to_string(sizes.ints) + " ints");
        ZevraMemoryManager m(100);
        double* doubles = nullptr;
        int* ints = nullptr;
        int id = 0;
        ASSERT_EQ(Allocate(m, id, Handle(doubles), sizes.doubles, Handle(ints), sizes.ints), 0);
        ASSERT_NE(doubles, nullptr);
        ASSERT_NE(ints, nullptr);
        EXPECT_TRUE(Aligned(doubles) && Aligned(ints));
        doubles[0] = 1.5;
        doubles[sizes.doubles - 1] = 2.5;
        ints[0] = 7;
        ints[sizes.ints - 1] = 9;
        // With a single element the first is also the last, so the second write is the one that
        // remains.
        EXPECT_EQ(doubles[0], sizes.doubles == 1 ? 2.5 : 1.5);
        EXPECT_EQ(doubles[sizes.doubles - 1], 2.5);
        EXPECT_EQ(ints[0], sizes.ints == 1 ? 9 : 7);
        EXPECT_EQ(ints[sizes.ints - 1], 9);
        const std::size_t arrays = sizes.doubles * sizeof(double) + sizes.ints * sizeof(int);
        EXPECT_GE(m.BytesHeld(), arrays);
        // Leaves 256 bytes for alignment padding. A count of the block rounded up to whole
        // megabytes would break this in the third case, where the arrays end 44 bytes past 4 MB.
        EXPECT_LT(m.BytesHeld(), arrays + 4 * 64);
        EXPECT_EQ(m.Desallocation(id), 0);
        EXPECT_EQ(m.BytesHeld(), 0u);
    }
}

TEST(MemoryManager, RefusesBadRequestsAndBindsNothing)
{
    struct Case {
        const char* what;
        int count;
        bool bound;
    };
    // The INT_MAX count also selects the eleven-slot call below, which asks for 11 * 2147483647 *
    // 8 bytes, about 189 GB.
    const Case cases[] = {
        {"negative count", -1, true},
        {"count on an empty handle", 4, false},
        {"memory that cannot be had", INT_MAX, true},
    };
    for (const Case& c : cases) {
        ZevraMemoryManager m(100);
        // Starting from null could not tell an untouched pointer from one that was set to null on
        // failure.
        double* target = reinterpret_cast<double*>(&m);  // any non-null marker value
        double* const before = target;
        int id = 12345;
        const Handle h = c.bound ? Handle(target) : Empty;
        // A group that asks for INT_MAX doubles in each of eleven slots cannot be had.
        const long result = c.count == INT_MAX
            ? m.Allocation(id, h, c.count, h, c.count, h, c.count, h, c.count, h, c.count, h, c.count, h, c.count,
                           h, c.count, h, c.count, h, c.count, h, c.count)
            : Allocate(m, id, h, c.count);
        EXPECT_NE(result, 0) << c.what;
        EXPECT_EQ(target, before) << c.what;
        EXPECT_EQ(id, 12345) << c.what;
        EXPECT_EQ(m.GroupCount(), 0) << c.what;
    }
}

TEST(MemoryManager, CountZeroGivesAUsablePointer)
{
    ZevraMemoryManager m(100);
    int* a = nullptr;
    int id = 0;
    // Zero is a valid count on a bound handle: the group exists, has an id and must be released
    // like the others.
    ASSERT_EQ(Allocate(m, id, Handle(a), 0), 0);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(m.Desallocation(id), 0);
}

TEST(MemoryManager, ReleasingOneGroupLeavesOthersIntact)
{
    ZevraMemoryManager m(100);
    int *a = nullptr, *b = nullptr;
    int idA = 0, idB = 0;
    ASSERT_EQ(Allocate(m, idA, Handle(a), 100), 0);
    ASSERT_EQ(Allocate(m, idB, Handle(b), 100), 0);
    EXPECT_NE(idA, idB);
    for (int i = 0; i < 100; ++i) b[i] = 3 * i;
    EXPECT_EQ(m.Desallocation(idA), 0);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(b[i], 3 * i);
    EXPECT_EQ(m.GroupCount(), 1);
    EXPECT_NE(m.Desallocation(idA), 0) << "a released group is gone";
    EXPECT_NE(m.Desallocation(0), 0);
    // INT_MIN has no positive counterpart in int, so it cannot be treated as the negation of a
    // group id.
    EXPECT_NE(m.Desallocation(INT_MIN), 0);
    EXPECT_EQ(m.Desallocation(idB), 0);
    EXPECT_EQ(m.GroupCount(), 0);
    EXPECT_EQ(m.BytesHeld(), 0u);
}

TEST(MemoryManager, NegatedReleaseTakesAttachedGroupsAndNothingElse)
{
    ZevraMemoryManager m(100);
    int *keep = nullptr, *parent = nullptr, *child = nullptr, *later = nullptr;
    int idKeep = 0, idParent = 0, idLater = 0;
    ASSERT_EQ(Allocate(m, idKeep, Handle(keep), 10), 0);
    ASSERT_EQ(Allocate(m, idParent, Handle(parent), 10), 0);
    int idChild = -idParent;  // attach to the parent
    ASSERT_EQ(Allocate(m, idChild, Handle(child), 10), 0);
    EXPECT_GT(idChild, 0);
    ASSERT_EQ(Allocate(m, idLater, Handle(later), 10), 0);
    for (int i = 0; i < 10; ++i) keep[i] = later[i] = i;
    ASSERT_EQ(m.GroupCount(), 4);

    // A negated id releases the group together with those attached to it, so the count falls from
    // 4 to 2.
    EXPECT_EQ(m.Desallocation(-idParent), 0);
    EXPECT_EQ(m.GroupCount(), 2);
    EXPECT_NE(m.Desallocation(idChild), 0) << "the attached group went with its parent";
    for (int i = 0; i < 10; ++i) EXPECT_EQ(keep[i] + later[i], 2 * i);
    EXPECT_EQ(m.Desallocation(idLater), 0);
    EXPECT_EQ(m.Desallocation(idKeep), 0);
}

TEST(MemoryManager, PlainReleaseOfAParentFreesItsChildren)
{
    ZevraMemoryManager m(100);
    int *parent = nullptr, *child = nullptr;
    int idParent = 0;
    ASSERT_EQ(Allocate(m, idParent, Handle(parent), 4), 0);
    int idChild = -idParent;
    ASSERT_EQ(Allocate(m, idChild, Handle(child), 4), 0);
    // A positive id releases the parent alone; the attached group keeps its memory and its id, and
    // the count goes from 2 to 1.
    EXPECT_EQ(m.Desallocation(idParent), 0);
    EXPECT_EQ(m.GroupCount(), 1);
    EXPECT_EQ(m.Desallocation(-idChild), 0) << "the child stands alone now";
    EXPECT_EQ(m.GroupCount(), 0);
}

TEST(MemoryManager, GroupLimitIsTheConstructorArgument)
{
    ZevraMemoryManager m(3);
    int* p = nullptr;
    int id = 0;
    // p and id are overwritten each round, but the earlier groups stay allocated and count towards
    // the limit.
    for (int k = 0; k < 3; ++k) ASSERT_EQ(Allocate(m, id, Handle(p), 1), 0);
    EXPECT_NE(Allocate(m, id, Handle(p), 1), 0);
    // The refused call left id alone, so it still names the third group; releasing that makes room
    // for one more.
    ASSERT_EQ(m.Desallocation(id), 0);
    EXPECT_EQ(Allocate(m, id, Handle(p), 1), 0);
}

TEST(MemoryManager, DeletingTheManagerReleasesEveryGroup)
{
    // Under the address sanitizer a group left behind here is reported as a leak.
    auto* m = new ZevraMemoryManager(100);
    for (int k = 0; k < 10; ++k) {
        // The pointer and the id go out of scope each round, which leaves the manager as the only
        // owner able to free the group.
        double* d = nullptr;
        int id = 0;
        ASSERT_EQ(Allocate(*m, id, Handle(d), 1000 * (k + 1)), 0);
    }
    EXPECT_EQ(m->GroupCount(), 10);
    delete m;
}

TEST(MemoryManager, FaultPlanRefusesTheChosenCalls)
{
    ZevraMemoryManager m(100);
    int* p = nullptr;
    int ids[3] = {0, 0, 0};
    // The number counts calls from here on: the first succeeds, the second is refused, the third
    // succeeds again.
    m.RefuseAllocation(2);
    EXPECT_EQ(Allocate(m, ids[0], Handle(p), 1), 0);
    // The first call bound p, so it is cleared to show that the refused one binds nothing.
    p = nullptr;
    EXPECT_NE(Allocate(m, ids[1], Handle(p), 1), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Allocate(m, ids[1], Handle(p), 1), 0) << "the plan fires once";
    EXPECT_EQ(Allocate(m, ids[2], Handle(p), 1), 0);

    m.FailRelease(2);
    EXPECT_EQ(m.Desallocation(ids[0]), 0);
    EXPECT_NE(m.Desallocation(ids[1]), 0);
    EXPECT_EQ(m.GroupCount(), 2) << "a failed release keeps the group";
    // The failure also fires once, so the same id can be released on a second try.
    EXPECT_EQ(m.Desallocation(ids[1]), 0);
    EXPECT_EQ(m.Desallocation(ids[2]), 0);
}

TEST(MemoryManager, ReferencesCountTheSharers)
{
    ZevraMemoryManager m(100);
    m.AddReference();
    // A new manager already counts one reference: adding one makes 2, and the drops return what is
    // left, 1 and then 0.
    EXPECT_EQ(m.DropReference(), 1);
    EXPECT_EQ(m.DropReference(), 0);
}

}  // namespace
