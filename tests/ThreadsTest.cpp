// Objects that share a factorization, each used from a thread of its own:
// solves, refactorizations (failing and succeeding), factorizations anew,
// assignments, copies and destruction all at once. Every solve must give the
// bits of the serial solution. Run under ThreadSanitizer in CI; in a release
// build the same run is a stress test of the shared manager.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t Seed = 20261224;

int Factor(ZevraSparse& s, UpperMatrix& a)
{
    return s.Factorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
}

int Refactor(ZevraSparse& s, UpperMatrix& a)
{
    return s.Refactorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
}

std::vector<double> Solution(ZevraSparse& s, const std::vector<double>& b, int rhsCount)
{
    std::vector<std::vector<double>> vectors(rhsCount, b);
    std::vector<char*> list;
    for (auto& v : vectors) list.push_back(reinterpret_cast<char*>(v.data()));
    char** listPointer = list.data();
    double* rhs = vectors[0].data();
    const int result = rhsCount == 1 ? s.Solve(static_cast<int>(b.size()), rhs)
                                     : s.MultiSolve(static_cast<int>(b.size()), rhsCount, listPointer);
    if (result != 0) return {};
    for (const auto& v : vectors) {
        if (v != vectors[0]) return {};
    }
    return vectors[0];
}

// Copies of one factorized object, each on a thread of its own, solving,
// refactorizing, factorizing anew, assigned and destroyed at random. The
// base is factorized by Factorize, or by Analyze and Refactorize, whose
// analysis also keeps the pattern's slots that copies take along.
void ShareAcrossThreads(bool analysedFirst)
{
    UpperMatrix a = GridLaplacian2D(14, 11);
    UpperMatrix indefinite = a;
    for (int j = 1; j <= a.n; ++j) indefinite.values[indefinite.colptr[j] - 1] = -1.0;
    std::vector<double> b(a.n);
    for (int i = 0; i < a.n; ++i) b[i] = 1.0 + i % 7;

    ZevraSparse base;
    if (analysedFirst) {
        ASSERT_EQ(base.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nullptr), 0);
        ASSERT_EQ(Refactor(base, a), 0);
    } else {
        ASSERT_EQ(Factor(base, a), 0);
    }
    const std::vector<double> expected = Solution(base, b, 1);
    ASSERT_FALSE(expected.empty());

    const int threadCount = 6;
    const int steps = 1500;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            // Every thread reads the same arrays: the library only reads them.
            UpperMatrix& mine = a;
            UpperMatrix& wrong = indefinite;
            std::mt19937 random(Seed + static_cast<std::uint32_t>(t));
            auto object = std::make_unique<ZevraSparse>(base);
            for (int step = 0; step < steps; ++step) {
                switch (random() % 6) {
                case 0:  // destroy and copy the untouched base again
                    object = std::make_unique<ZevraSparse>(base);
                    break;
                case 1:
                    *object = base;
                    break;
                case 2:
                    if (Refactor(*object, mine) != 0) ++failures;
                    break;
                case 3:
                    if (Refactor(*object, wrong) != 1 || Refactor(*object, mine) != 0) ++failures;
                    break;
                case 4:
                    if (Factor(*object, mine) != 0) ++failures;
                    break;
                default:
                    break;
                }
                const int rhsCount = 1 + static_cast<int>(random() % 3);
                if (Solution(*object, b, rhsCount) != expected) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0) << "seed " << Seed << (analysedFirst ? ", analysed first" : "");
    EXPECT_EQ(Solution(base, b, 2), expected);
}

// Copies of one factorization computing its inverse on the diagonal and on
// A's pattern and solving with its parts, each on a thread of its own, while
// other copies refactorize: every result has the serial bits.
TEST(Threads, InversesAndPartialSolvesOnSharedFactorizations)
{
    UpperMatrix a = GridLaplacian2D(20, 17, true);
    UpperMatrix shifted = a;
    for (int j = 1; j <= a.n; ++j) shifted.values[shifted.colptr[j] - 1] += 1.0;
    ZevraSparse base;
    ASSERT_EQ(base.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nullptr), 0);
    ASSERT_EQ(Refactor(base, a), 0);
    auto results = [&a](const ZevraSparse& s) {
        std::vector<double> diagonal(a.n), selected(a.Nonzeros()), b(a.n, 1.0);
        double* rhs = b.data();
        ZevraSparse solver(s);
        const bool ok = s.InverseDiagonal(a.n, diagonal.data()) == 0 &&
                        s.SelectedInverse(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), selected.data()) == 0 &&
                        solver.SolveSystem(ZevraSparse::SystemP, a.n, rhs) == 0 &&
                        solver.SolveSystem(ZevraSparse::SystemLt, a.n, rhs) == 0;
        diagonal.insert(diagonal.end(), selected.begin(), selected.end());
        diagonal.insert(diagonal.end(), b.begin(), b.end());
        return ok ? diagonal : std::vector<double>();
    };
    const std::vector<double> expected = results(base);
    ASSERT_FALSE(expected.empty());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            UpperMatrix mine = shifted;
            ZevraSparse object(base);
            for (int step = 0; step < 40; ++step) {
                if (t % 2 == 1 && step % 4 == 0) {
                    ZevraSparse other(base);
                    if (Refactor(other, mine) != 0) ++failures;
                }
                if (results(object) != expected) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(Threads, ObjectsSharingAFactorizationWorkOnThreadsAtOnce)
{
    ShareAcrossThreads(false);
    ShareAcrossThreads(true);
}

// Hosts that factor one pattern on several objects at once hand every object
// the same arrays: Factorize, Analyze and Refactorize only read them, so
// every call succeeds and every factor solves with the serial bits.
TEST(Threads, ObjectsFactorFromOneSetOfArraysAtOnce)
{
    UpperMatrix a = RandomSpd(120, 0.08, Seed + 10);  // loads by column and by search alike
    const std::vector<int> colptrBefore = a.colptr;
    std::vector<double> b(a.n);
    for (int i = 0; i < a.n; ++i) b[i] = 1.0 - 0.01 * i;
    ZevraSparse serial;
    ASSERT_EQ(Factor(serial, a), 0);
    const std::vector<double> expected = Solution(serial, b, 1);
    ASSERT_FALSE(expected.empty());

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            ZevraSparse object;
            if (Factor(object, a) != 0) ++failures;
            for (int call = 0; call < 300; ++call) {
                const int result = (call + t) % 3 == 0 ? Factor(object, a)
                                   : (call + t) % 3 == 1
                                       ? object.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nullptr)
                                       : Refactor(object, a);
                if (result != 0) ++failures;
                if (object.IsFactorized() && Solution(object, b, 1) != expected) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0) << "seed " << Seed + 10;
    EXPECT_EQ(a.colptr, colptrBefore);
}

// Many copies of one factorization solving at once, each on a thread of its
// own: the solves' scratch is the call's own, so no table of the shared
// manager limits how many run together. The threads get small stacks, so
// that 256 of them fit the 2 GiB of address space the default tests run in.
struct CopySolving {
    ZevraSparse* copy;
    const std::vector<double>* b;
    const std::vector<double>* expected;
    std::atomic<int>* waiting;
    std::atomic<int>* failures;
    int index;
};

void* SolveWithCopy(void* argument)
{
    CopySolving& work = *static_cast<CopySolving*>(argument);
    // Start together, so that the solves overlap.
    --*work.waiting;
    while (work.waiting->load() > 0) std::this_thread::yield();
    for (int call = 0; call < 20; ++call) {
        if (Solution(*work.copy, *work.b, 1 + (call + work.index) % 3) != *work.expected) ++*work.failures;
    }
    return nullptr;
}

TEST(Threads, ManyCopiesSolveAtOnce)
{
    UpperMatrix a = GridLaplacian2D(12, 10);
    std::vector<double> b(a.n);
    for (int i = 0; i < a.n; ++i) b[i] = 1.0 + i % 5;
    ZevraSparse base;
    ASSERT_EQ(Factor(base, a), 0);
    const std::vector<double> expected = Solution(base, b, 1);
    ASSERT_FALSE(expected.empty());

    constexpr int Copies = 256;
    std::vector<ZevraSparse> copies(Copies, base);
    std::atomic<int> waiting{Copies};
    std::atomic<int> failures{0};
    std::vector<CopySolving> work(Copies);
    std::vector<pthread_t> threads(Copies);
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 1 << 18), 0);
    int started = 0;
    for (; started < Copies; ++started) {
        work[started] = CopySolving{&copies[started], &b, &expected, &waiting, &failures, started};
        if (pthread_create(&threads[started], &attributes, SolveWithCopy, &work[started]) != 0) {
            waiting = 0;  // let the threads that run go on
            break;
        }
    }
    pthread_attr_destroy(&attributes);
    for (int t = 0; t < started; ++t) pthread_join(threads[t], nullptr);
    EXPECT_EQ(started, Copies) << "threads that could be started";
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
