/*
 * Checks who owns the memory manager behind a ZevraSparse as objects are created, assigned, copied
 * and destroyed. The inspector reads the manager pointer and factor storage out of an object, so
 * the tests compare identities as well as results. Assignment and copying make objects share one
 * manager, which has to outlive whichever owner goes first.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Inspector = ZevraSparseInspector;

TEST(ZevraSparseObject, NewObjectOwnsAnEmptyManagerAndNoFactor)
{
    ZevraSparse s;
    ZevraMemoryManager* m = Inspector::Manager(s);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GroupCount(), 0);
    EXPECT_FALSE(s.IsFactorized());
    EXPECT_EQ(s.Order(), 0);
    const FactorStorage f = Inspector::Storage(s);
    EXPECT_EQ(f.perm, nullptr);
    EXPECT_EQ(f.invPerm, nullptr);
    EXPECT_EQ(f.subscriptStart, nullptr);
    EXPECT_EQ(f.subscripts, nullptr);
    EXPECT_EQ(f.columnStart, nullptr);
    EXPECT_EQ(f.factorValues, nullptr);
    EXPECT_EQ(f.diagonal, nullptr);
}

TEST(ZevraSparseObject, AssignmentSharesTheManagerAndTheLastOwnerDeletesIt)
{
    // Under the address sanitizer, a double delete or a leak of the manager
    // (or of a group held by it) fails this test.
    struct Case {
        const char* what;
        bool destroySourceFirst;
    };
    for (const Case c : {Case{"source first", true}, Case{"target first", false}}) {
        auto source = std::make_unique<ZevraSparse>();
        auto target = std::make_unique<ZevraSparse>();
        ZevraMemoryManager* shared = Inspector::Manager(*source);
        int* array = nullptr;
        int id = 0;
        // One real entry, 16 ints for array, and ten empty ones make a single group, which is the
        // count of 1 expected after either owner is gone.
        ASSERT_EQ(shared->Allocation(id, ZevraTypeEncapMemory(array), 16, ZevraTypeEncapMemory::EmptyEncapMem, 0,
                                     ZevraTypeEncapMemory::EmptyEncapMem, 0, ZevraTypeEncapMemory::EmptyEncapMem, 0,
                                     ZevraTypeEncapMemory::EmptyEncapMem, 0, ZevraTypeEncapMemory::EmptyEncapMem, 0,
                                     ZevraTypeEncapMemory::EmptyEncapMem, 0, ZevraTypeEncapMemory::EmptyEncapMem, 0,
                                     ZevraTypeEncapMemory::EmptyEncapMem, 0, ZevraTypeEncapMemory::EmptyEncapMem, 0,
                                     ZevraTypeEncapMemory::EmptyEncapMem, 0),
                  0);
        *target = *source;
        EXPECT_EQ(Inspector::Manager(*target), shared) << c.what;
        if (c.destroySourceFirst) {
            source.reset();
            // Index 15 is the last of the 16 ints, so if destroying the source had freed the
            // group, this write would land in freed memory.
            array[15] = 7;  // still owned by the target's manager
            EXPECT_EQ(Inspector::Manager(*target)->GroupCount(), 1) << c.what;
        } else {
            target.reset();
            array[15] = 7;
            EXPECT_EQ(Inspector::Manager(*source)->GroupCount(), 1) << c.what;
        }
    }
}

TEST(ZevraSparseObject, SelfAssignmentAndReassignmentKeepOneLiveManager)
{
    ZevraSparse a;
    ZevraMemoryManager* m = Inspector::Manager(a);
    // The reference makes the next line a true self-assignment without spelling a = a, which
    // compilers may warn about.
    const ZevraSparse& alias = a;
    a = alias;
    EXPECT_EQ(Inspector::Manager(a), m);

    ZevraSparse b;
    b = a;
    b = a;  // assigning the same source again must not drop the last reference
    a = b;
    EXPECT_EQ(Inspector::Manager(a), m);
    EXPECT_EQ(Inspector::Manager(b), m);
    // Reading the count touches the manager itself, so one deleted too early is caught here even
    // though the stored pointers still compare equal.
    EXPECT_EQ(m->GroupCount(), 0);

    // Three objects now hold m and are destroyed in reverse order, copy, b, then a, so only the
    // last may delete it.
    ZevraSparse copy(a);
    EXPECT_EQ(Inspector::Manager(copy), m);
}

}  // namespace
