// An object that has lost its memory manager: when creating one throws, and
// the report the solve methods make for an object without one. This program
// replaces the global operator new (FailingAllocation.cpp, to make it throw on
// demand) and the math kernel's error report (to record its calls), so it
// runs on its own.

#include "FailingAllocation.h"
#include "TestSupport.h"
#include "ZevraErrorTools.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace {
int errorReports = 0;
const char* lastErrorText = "not called";
}  // namespace

void ZevraErrorTools::Create(const char* text)
{
    ++errorReports;
    lastErrorText = text;
}

namespace {

using Inspector = ZevraSparseInspector;

int Factor(ZevraSparse& s, UpperMatrix& a)
{
    return s.Factorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
}

TEST(NoManager, ConstructorPassesOnTheHeapFailure)
{
    FailAllocationAfter(2);  // the object itself, then its manager
    EXPECT_THROW(delete new ZevraSparse, std::bad_alloc);
    FailAllocationAfter(0);
}

TEST(NoManager, FailedManagerCreationLeavesAnObjectThatRecovers)
{
    UpperMatrix a = GridLaplacian2D(5, 4);
    ZevraSparse s;
    ASSERT_EQ(Factor(s, a), 0);

    FailAllocationAfter(1);  // the manager that re-factorization creates
    EXPECT_THROW(Factor(s, a), std::bad_alloc);
    FailAllocationAfter(0);
    EXPECT_EQ(Inspector::Manager(s), nullptr);
    EXPECT_FALSE(s.IsFactorized());
    std::vector<double> b(a.n, 1.0);
    double* rhs = b.data();
    EXPECT_EQ(s.Solve(a.n, rhs), 3) << "not factorized comes before the manager check";

    ASSERT_EQ(Factor(s, a), 0) << "a later call creates a manager afresh";
    ASSERT_NE(Inspector::Manager(s), nullptr);
    EXPECT_EQ(s.Solve(a.n, rhs), 0);
    EXPECT_LT(RelativeResidual(a, b, std::vector<double>(a.n, 1.0)), 1e-14);
}

// A copy that refactorizes needs a manager of its own for its copy of the
// analysis; when none can be had it returns 2, and both objects keep the
// shared factor.
TEST(NoManager, RefactorizingACopyWithoutMemoryChangesNothing)
{
    UpperMatrix a = GridLaplacian2D(5, 4);
    ZevraSparse source;
    ASSERT_EQ(Factor(source, a), 0);
    ZevraSparse copy(source);
    std::vector<double> b(a.n, 1.0);
    double* rhs = b.data();
    ASSERT_EQ(source.Solve(a.n, rhs), 0);
    const std::vector<double> expected = b;

    FailAllocationAfter(1);
    EXPECT_EQ(copy.Refactorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data()), 2);
    FailAllocationAfter(0);
    EXPECT_EQ(Inspector::Manager(copy), Inspector::Manager(source));
    for (ZevraSparse* s : {&source, &copy}) {
        std::vector<double> x(a.n, 1.0);
        double* pointer = x.data();
        EXPECT_TRUE(s->IsFactorized());
        ASSERT_EQ(s->Solve(a.n, pointer), 0);
        EXPECT_EQ(x, expected);
    }
}

TEST(NoManager, SolvesReportAndReturnEFail)
{
    UpperMatrix a = GridLaplacian2D(3, 3);
    ZevraSparse s;
    ASSERT_EQ(Factor(s, a), 0);
    // Take the manager away from a factorized object, as only a lost manager would.
    ZevraMemoryManager* manager = Inspector::Manager(s);
    Inspector::SetManager(s, nullptr);

    std::vector<double> b(a.n, 1.0);
    std::vector<char*> list = {reinterpret_cast<char*>(b.data())};
    double* rhs = b.data();
    char** listPointer = list.data();
    errorReports = 0;
    lastErrorText = "not called";
    EXPECT_EQ(s.Solve(a.n, rhs), static_cast<int>(0x80004005u));
    EXPECT_EQ(errorReports, 1);
    EXPECT_EQ(lastErrorText, nullptr);
    EXPECT_EQ(s.MultiSolve(a.n, 1, listPointer), static_cast<int>(0x80004005u));
    EXPECT_EQ(errorReports, 2);
    EXPECT_EQ(b, std::vector<double>(a.n, 1.0));

    // So do the calls on the parts that need scratch memory (a solve with L
    // alone works in place and needs none).
    std::vector<double> values(a.Nonzeros());
    EXPECT_EQ(s.SolveSystem(ZevraSparse::SystemP, a.n, rhs), static_cast<int>(0x80004005u));
    EXPECT_EQ(s.MultiSolveSystem(ZevraSparse::SystemP, a.n, 1, listPointer), static_cast<int>(0x80004005u));
    EXPECT_EQ(s.InverseDiagonal(a.n, b.data()), static_cast<int>(0x80004005u));
    EXPECT_EQ(s.SelectedInverse(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), values.data()),
              static_cast<int>(0x80004005u));
    EXPECT_EQ(errorReports, 6);
    EXPECT_EQ(b, std::vector<double>(a.n, 1.0));
    errorReports = 2;

    // Argument checks come first.
    EXPECT_EQ(s.Solve(a.n - 1, rhs), 3);
    EXPECT_EQ(errorReports, 2);
    Inspector::SetManager(s, manager);
}

}  // namespace
