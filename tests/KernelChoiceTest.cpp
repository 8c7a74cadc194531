#include "BundledMatrices.h"
#include "KernelPolicy.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The paths a benchmark can force through the solver's internal hook
// (KernelPolicy.h): each must give, through the object, the very bytes of
// the reference path (the list walk, the loading by search, no backward
// order, the column kernel for single solves), and each must be the one
// taken and kept through a new analysis.

namespace {

using Inspector = ZevraSparseInspector;

// The reference kernels wherever the solver has a choice.
KernelChoice ReferenceChoice()
{
    KernelChoice c;
    c.schedule = Forced::Never;
    c.groupedWalk = Forced::Never;
    c.loadByColumn = Forced::Never;
    c.backwardOrder = Forced::Never;
    c.stripsOrdered = Forced::Never;
    return c;
}

// What a factorization leaves and what its solves give.
struct Outcome {
    std::vector<double> factorValues;
    std::vector<double> diagonal;
    std::vector<double> solution;               // one Solve
    std::vector<std::vector<double>> solutions;  // one MultiSolve of 8
};

std::vector<double> RightHandSide(int n, int r)
{
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i) {
        b[i] = 1.0 + 0.25 * ((3 * i + 5 * r) % 11);
    }
    return b;
}

Outcome FactorAndSolve(ZevraSparse& s, UpperMatrix a)
{
    Outcome out;
    EXPECT_EQ(s.Factorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data()), 0);
    const FactorStorage f = Inspector::Storage(s);
    out.factorValues.assign(f.factorValues, f.factorValues + f.factorNonzeros);
    out.diagonal.assign(f.diagonal, f.diagonal + f.order);
    out.solution = RightHandSide(a.n, 0);
    double* rhs = out.solution.data();
    EXPECT_EQ(s.Solve(a.n, rhs), 0);
    std::vector<char*> list;
    for (int r = 0; r < 8; ++r) {
        out.solutions.push_back(RightHandSide(a.n, r));
    }
    for (std::vector<double>& b : out.solutions) {
        list.push_back(reinterpret_cast<char*>(b.data()));
    }
    char** rhsList = list.data();
    EXPECT_EQ(s.MultiSolve(a.n, 8, rhsList), 0);
    return out;
}

bool SameBits(const std::vector<double>& x, const std::vector<double>& y)
{
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), sizeof(double) * x.size()) == 0;
}

TEST(KernelChoice, EveryForcedPathGivesTheBitsOfTheReferencePath)
{
    struct Forcing {
        const char* what;
        std::function<void(KernelChoice&)> force;
    };
    const Forcing forcings[] = {
        {"policy", [](KernelChoice&) {}},
        {"grouped list walk", [](KernelChoice& c) { c.schedule = Forced::Never; c.groupedWalk = Forced::Always; }},
        {"schedule, panels from every target", [](KernelChoice& c) { c.schedule = Forced::Always; c.panelFrom = 0; }},
        {"schedule, no panels", [](KernelChoice& c) { c.schedule = Forced::Always; c.panelFrom = INT_MAX; }},
        {"numeric kernels on pairs", [](KernelChoice& c) { c.wideNumeric = false; c.schedule = Forced::Always; }},
        {"loading by column", [](KernelChoice& c) { c.loadByColumn = Forced::Always; }},
        {"backward order, strips ordered", [](KernelChoice& c) {
             c.backwardOrder = Forced::Always;
             c.stripsOrdered = Forced::Always;
         }},
        {"backward order, solves on pairs", [](KernelChoice& c) {
             c.backwardOrder = Forced::Always;
             c.solveVectors = 0;
         }},
    };
    for (const NamedMatrix& m : KernelComparisonMatrices()) {
        SCOPED_TRACE(m.name);
        ZevraSparse reference;
        ASSERT_TRUE(Inspector::SetKernelChoice(reference, ReferenceChoice()));
        const Outcome expected = FactorAndSolve(reference, m.a);
        EXPECT_FALSE(Inspector::KeepsSchedule(reference));
        EXPECT_FALSE(Inspector::KeepsBackwardOrder(reference));
        // The eight solutions of one MultiSolve are those of eight solves alone.
        std::vector<std::vector<double>> alone;
        for (int r = 0; r < 8; ++r) {
            std::vector<double> b = RightHandSide(m.a.n, r);
            double* rhs = b.data();
            ASSERT_EQ(reference.Solve(m.a.n, rhs), 0);
            alone.push_back(b);
        }
        for (const Forcing& forcing : forcings) {
            SCOPED_TRACE(forcing.what);
            KernelChoice choice;
            forcing.force(choice);
            ZevraSparse s;
            ASSERT_TRUE(Inspector::SetKernelChoice(s, choice));
            // Twice: the second analysis keeps the choice.
            for (int pass = 0; pass < 2; ++pass) {
                const Outcome got = FactorAndSolve(s, m.a);
                EXPECT_TRUE(SameBits(got.factorValues, expected.factorValues));
                EXPECT_TRUE(SameBits(got.diagonal, expected.diagonal));
                EXPECT_TRUE(SameBits(got.solution, expected.solution));
                for (int r = 0; r < 8; ++r) {
                    EXPECT_TRUE(SameBits(got.solutions[r], alone[r])) << "vector " << r;
                }
                if (choice.schedule != Forced::ByPolicy) {
                    EXPECT_EQ(Inspector::KeepsSchedule(s), choice.schedule == Forced::Always);
                }
                if (choice.backwardOrder != Forced::ByPolicy) {
                    EXPECT_EQ(Inspector::KeepsBackwardOrder(s), choice.backwardOrder == Forced::Always);
                }
            }
        }
    }
}

// The hook needs a manager; it changes nothing that a caller sees.
TEST(KernelChoice, TheHookLeavesAFreshObjectAsItWas)
{
    ZevraSparse s;
    ASSERT_TRUE(Inspector::SetKernelChoice(s, ReferenceChoice()));
    EXPECT_FALSE(s.IsFactorized());
    EXPECT_FALSE(s.IsAnalyzed());
    EXPECT_EQ(s.FailedColumn(), 0);
    double x[1] = {1.0};
    double* rhs = x;
    EXPECT_EQ(s.Solve(1, rhs), ZevraSparse::InvalidArguments);
    ZevraSparse without;
    ZevraMemoryManager* const manager = Inspector::Manager(without);
    Inspector::SetManager(without, nullptr);
    EXPECT_FALSE(Inspector::SetKernelChoice(without, ReferenceChoice()));
    Inspector::SetManager(without, manager);
}

}  // namespace
