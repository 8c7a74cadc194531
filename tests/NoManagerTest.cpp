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
#include <string>
#include <vector>

namespace {
int errorReports = 0;
std::vector<char> savedBytes;  // a saved factorization for the Deserialize case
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

// Every allocation of the general heap a call makes (the manager of a
// re-factorization, of an analysis, of a copy that refactorizes, of a
// saved factorization taken back) is made to
// fail in turn: no exception leaves the library, the call answers 2 (or 0
// when it needed no such allocation), and the object then factors and
// solves as before.
TEST(NoManager, FailingHeapAtEachAllocationGivesResultCodes)
{
    UpperMatrix a = GridLaplacian2D(5, 4);
    const std::vector<double> ones(a.n, 1.0);
    std::vector<int> natural(a.n);
    for (int i = 0; i < a.n; ++i) {
        natural[i] = i + 1;
    }
    struct Case {
        const char* what;
        bool onCopy;  // the call is made on a copy of the factorized object
        int (*call)(ZevraSparse&, UpperMatrix&, const std::vector<int>&);
    };
    const Case cases[] = {
        {"Factorize anew", false,
         [](ZevraSparse& s, UpperMatrix& m, const std::vector<int>&) { return Factor(s, m); }},
        {"Analyze anew", false,
         [](ZevraSparse& s, UpperMatrix& m, const std::vector<int>&) {
             return s.Analyze(m.n, m.Nonzeros(), m.colptr.data(), m.rowind.data(), nullptr);
         }},
        {"Analyze anew with an ordering", false,
         [](ZevraSparse& s, UpperMatrix& m, const std::vector<int>& ordering) {
             return s.Analyze(m.n, m.Nonzeros(), m.colptr.data(), m.rowind.data(), ordering.data());
         }},
        {"Refactorize of a copy", true,
         [](ZevraSparse& s, UpperMatrix& m, const std::vector<int>&) {
             return s.Refactorize(m.n, m.Nonzeros(), m.colptr.data(), m.rowind.data(), m.values.data());
         }},
        {"Deserialize", false,
         [](ZevraSparse& s, UpperMatrix&, const std::vector<int>&) {
             return s.Deserialize(savedBytes.data(), static_cast<long long>(savedBytes.size()));
         }},
    };
    {
        ZevraSparse saved;
        ASSERT_EQ(saved.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nullptr), 0);
        ASSERT_EQ(saved.Refactorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data()), 0);
        savedBytes.resize(static_cast<std::size_t>(saved.SerializedSize()));
        ASSERT_EQ(saved.Serialize(savedBytes.data(), saved.SerializedSize()), 0);
    }
    for (const Case& c : cases) {
        for (int failing = 1;; ++failing) {
            SCOPED_TRACE(std::string(c.what) + ", heap allocation " + std::to_string(failing) + " fails");
            ZevraSparse source;
            ASSERT_EQ(Factor(source, a), 0);
            ZevraSparse copy(source);
            ZevraSparse& s = c.onCopy ? copy : source;
            FailAllocationAfter(failing);
            int result = -99;
            EXPECT_NO_THROW(result = c.call(s, a, natural));
            const bool failed = FailAllocationAfter(0) == 0;
            EXPECT_EQ(result, failed ? 2 : 0);
            ASSERT_EQ(Factor(s, a), 0);
            std::vector<double> b = ones;
            double* rhs = b.data();
            ASSERT_EQ(s.Solve(a.n, rhs), 0);
            EXPECT_LT(RelativeResidual(a, b, ones), 1e-14);
            if (!failed) {
                break;
            }
        }
    }
}

TEST(NoManager, FailedManagerCreationLeavesAnObjectThatRecovers)
{
    UpperMatrix a = GridLaplacian2D(5, 4);
    ZevraSparse s;
    ASSERT_EQ(Factor(s, a), 0);

    FailAllocationAfter(1);  // the manager that re-factorization creates
    EXPECT_EQ(Factor(s, a), 2);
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

TEST(NoManager, ConstructorWithoutHeapLeavesAnObjectWithoutManager)
{
    FailAllocationAfter(2);  // the object itself, then its manager
    ZevraSparse* s = nullptr;
    EXPECT_NO_THROW(s = new ZevraSparse);
    FailAllocationAfter(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Inspector::Manager(*s), nullptr);
    UpperMatrix a = GridLaplacian2D(3, 3);
    ASSERT_EQ(Factor(*s, a), 0);
    delete s;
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
