// Long runs of factorize / solve / multisolve cycles, mixing successes,
// matrices that are not positive definite, refused arguments and refused or
// failed memory, on one object and on objects copied into each other. The
// resident memory of the process and the memory each manager holds must stay
// flat; the same matrix factored twice must give the same bits.

#include "CholeskyKernels.h"
#include "KernelPolicy.h"
#include "MatrixMarket.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Inspector = ZevraSparseInspector;

constexpr std::uint32_t Seed = 20261222;

// Resident set of the process in bytes, from /proc/self/statm.
long long ResidentBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    long long pages = 0, resident = 0;
    if (statm != nullptr) {
        if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * 4096;
}

// The address sanitizer and valgrind keep freed memory in quarantine, so the
// resident set grows there without a leak; their leak checkers cover those
// runs instead. Valgrind shows itself by the library it preloads.
bool ResidentSetIsMeaningful()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#endif
#endif
    const char* preload = std::getenv("LD_PRELOAD");
    return preload == nullptr || std::strstr(preload, "vgpreload") == nullptr;
}

int Factor(ZevraSparse& s, UpperMatrix& a)
{
    return s.Factorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
}

std::vector<double> RightHandSide(int n, int which)
{
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i) b[i] = ((i * 7 + which * 5) % 13) - 6.0;
    return b;
}

// The kinds of call a cycle makes, each with the result it must give.
enum class Kind { Good, OtherGood, NotPositiveDefinite, Refused, EarlyDiagonal, RefusedMemory, FailedRelease };
constexpr Kind AllKinds[] = {Kind::Good,          Kind::OtherGood,    Kind::NotPositiveDefinite, Kind::Refused,
                             Kind::EarlyDiagonal, Kind::RefusedMemory, Kind::FailedRelease};

// Factorize makes eight allocation groups and releases four of them.
constexpr int FactorizeAllocations = 8;
constexpr int FactorizeReleases = 4;

struct Matrices {
    UpperMatrix good = GridLaplacian2D(12, 10, true);
    UpperMatrix otherGood = RandomSpd(90, 0.06, Seed);
    UpperMatrix notPositiveDefinite = GridLaplacian2D(9, 9);
    UpperMatrix refused = GridLaplacian2D(9, 9);
    UpperMatrix earlyDiagonal = GridLaplacian2D(6, 6);

    Matrices()
    {
        notPositiveDefinite.values[notPositiveDefinite.colptr[40] - 1] = -1.0;  // a diagonal entry
        refused.colptr[20] = refused.colptr[22];                               // pointers decrease
        // Column 8 stores rows 2, 7 and its diagonal: store the diagonal in
        // place of row 2 as well.
        earlyDiagonal.rowind[earlyDiagonal.colptr[7]] = 8;
    }
};

// Checks a solution of a factorized object against the matrix it holds.
void ExpectSolves(ZevraSparse& s, const UpperMatrix& a, int which)
{
    const std::vector<double> b = RightHandSide(a.n, which);
    std::vector<double> x = b;
    double* rhs = x.data();
    ASSERT_EQ(s.Solve(a.n, rhs), 0);
    EXPECT_LE(RelativeResidual(a, x, b), 1e-12);

    std::vector<std::vector<double>> block = {b, RightHandSide(a.n, which + 1), b};
    std::vector<char*> list;
    for (std::vector<double>& v : block) list.push_back(reinterpret_cast<char*>(v.data()));
    char** listPointer = list.data();
    ASSERT_EQ(s.MultiSolve(a.n, 3, listPointer), 0);
    EXPECT_EQ(block[0], x);
    EXPECT_EQ(block[2], x);
    EXPECT_LE(RelativeResidual(a, block[1], RightHandSide(a.n, which + 1)), 1e-12);
}

void ExpectRefusesToSolve(ZevraSparse& s, int n)
{
    std::vector<double> b = RightHandSide(n, 0);
    const std::vector<double> original = b;
    double* rhs = b.data();
    EXPECT_EQ(s.Solve(n, rhs), 3);
    EXPECT_EQ(b, original);
}

// One cycle of the given kind on s; returns the result of Factorize. k picks
// the allocation or release that fails and the right-hand side.
int Cycle(ZevraSparse& s, Matrices& m, Kind kind, int k)
{
    const bool wasFactorized = s.IsFactorized();
    const int oldOrder = s.Order();
    switch (kind) {
    case Kind::Good: {
        const int result = Factor(s, m.good);
        ExpectSolves(s, m.good, k);
        return result;
    }
    case Kind::OtherGood: {
        const int result = Factor(s, m.otherGood);
        ExpectSolves(s, m.otherGood, k);
        return result;
    }
    case Kind::NotPositiveDefinite: {
        const int result = Factor(s, m.notPositiveDefinite);
        ExpectRefusesToSolve(s, m.notPositiveDefinite.n);
        return result;
    }
    case Kind::Refused: {
        const int result = Factor(s, m.refused);
        EXPECT_EQ(s.IsFactorized(), wasFactorized);
        EXPECT_EQ(s.Order(), oldOrder);
        return result;
    }
    case Kind::EarlyDiagonal:
        return Factor(s, m.earlyDiagonal);
    case Kind::RefusedMemory:
        // A factorized object (or one holding groups) factors with a fresh
        // manager, so the plan goes on the manager of an emptied object.
        s = ZevraSparse();
        Inspector::Manager(s)->RefuseAllocation(1 + k % FactorizeAllocations);
        return Factor(s, m.good);
    case Kind::FailedRelease:
        s = ZevraSparse();
        Inspector::Manager(s)->FailRelease(1 + k % FactorizeReleases);
        return Factor(s, m.good);
    }
    return 99;
}

void ExpectResult(int result, Kind kind, int k)
{
    switch (kind) {
    case Kind::Good:
    case Kind::OtherGood: EXPECT_EQ(result, 0); break;
    case Kind::NotPositiveDefinite: EXPECT_EQ(result, 1); break;
    case Kind::Refused: EXPECT_EQ(result, 3); break;
    case Kind::EarlyDiagonal: EXPECT_EQ(result, 3); break;
    case Kind::RefusedMemory: EXPECT_EQ(result, 2); break;
    // The ordering's work group is released first (2), the others after (-1).
    case Kind::FailedRelease: EXPECT_EQ(result, k % FactorizeReleases == 0 ? 2 : -1); break;
    }
}

Kind RandomKind(std::mt19937& random)
{
    static const std::array<Kind, 10> kinds = {Kind::Good,          Kind::Good,          Kind::OtherGood,
                                               Kind::NotPositiveDefinite, Kind::Refused, Kind::EarlyDiagonal,
                                               Kind::RefusedMemory, Kind::FailedRelease, Kind::Good,
                                               Kind::NotPositiveDefinite};
    return kinds[random() % kinds.size()];
}

TEST(Stress, ThousandsOfCyclesOnOneObjectKeepMemoryFlat)
{
    Matrices m;
    ZevraSparse s;
    auto run = [&](Kind kind, int k) {
        const int result = Cycle(s, m, kind, k);
        ExpectResult(result, kind, k);
        Inspector::Manager(s)->RefuseAllocation(0);
        Inspector::Manager(s)->FailRelease(0);
        if (result == 0) {
            EXPECT_EQ(Inspector::Manager(s)->GroupCount(), 3);
        }
        return Inspector::Manager(s)->BytesHeld();
    };
    // First every kind of cycle with every fault position, twice: the most
    // memory any cycle leaves in the manager.
    std::size_t mostHeld = 0;
    for (int round = 0; round < 2; ++round) {
        for (Kind kind : AllKinds) {
            for (int k = 0; k < FactorizeAllocations; ++k) {
                SCOPED_TRACE("warm-up kind " + std::to_string(static_cast<int>(kind)) + ", k " + std::to_string(k));
                mostHeld = std::max(mostHeld, run(kind, k));
            }
        }
    }
    ASSERT_FALSE(::testing::Test::HasFailure());
    const long long residentBefore = ResidentBytes();
    std::mt19937 random(Seed);
    constexpr int Cycles = 4000;
    for (int step = 0; step < Cycles; ++step) {
        const Kind kind = RandomKind(random);
        const int k = static_cast<int>(random() % 64);
        SCOPED_TRACE("seed " + std::to_string(Seed) + ", step " + std::to_string(step) + ", kind " +
                     std::to_string(static_cast<int>(kind)) + ", k " + std::to_string(k));
        ASSERT_LE(run(kind, k), mostHeld) << "the manager holds more than after any earlier cycle";
        if (::testing::Test::HasFailure()) return;
    }
    if (ResidentSetIsMeaningful()) {
        const long long growth = ResidentBytes() - residentBefore;
        std::printf("resident set grew by %lld bytes over %d cycles\n", growth, Cycles);
        EXPECT_LE(growth, 1 << 20);
    }
}

TEST(Stress, ObjectsCopiedIntoEachOtherSolveWhatTheyHold)
{
    Matrices m;
    std::mt19937 random(Seed + 1);
    constexpr int Objects = 4;
    constexpr int WarmUp = 300;
    constexpr int Cycles = 3000;
    std::array<std::unique_ptr<ZevraSparse>, Objects> objects;
    std::array<const UpperMatrix*, Objects> holds{};  // the matrix each factorized object holds
    for (auto& o : objects) o = std::make_unique<ZevraSparse>();
    long long residentAfterWarmUp = 0;
    for (int step = 0; step < Cycles; ++step) {
        SCOPED_TRACE("seed " + std::to_string(Seed + 1) + ", step " + std::to_string(step));
        const int target = static_cast<int>(random() % Objects);
        const int source = static_cast<int>(random() % Objects);
        switch (random() % 6) {
        case 0:
            ASSERT_EQ(Factor(*objects[target], m.good), 0);
            holds[target] = &m.good;
            break;
        case 1:
            ASSERT_EQ(Factor(*objects[target], m.otherGood), 0);
            holds[target] = &m.otherGood;
            break;
        case 2:
            ASSERT_EQ(Factor(*objects[target], m.notPositiveDefinite), 1);
            holds[target] = nullptr;
            break;
        case 3:
            ASSERT_EQ(Factor(*objects[target], m.refused), 3);  // keeps what it holds
            break;
        case 4:
            *objects[target] = *objects[source];
            holds[target] = holds[source];
            break;
        case 5:
            objects[target] = random() % 2 ? std::make_unique<ZevraSparse>(*objects[source])
                                           : std::make_unique<ZevraSparse>();
            holds[target] = objects[target]->IsFactorized() ? holds[source] : nullptr;
            break;
        }
        for (int o = 0; o < Objects; ++o) {
            ASSERT_EQ(objects[o]->IsFactorized(), holds[o] != nullptr) << "object " << o;
            if (holds[o] != nullptr) {
                ExpectSolves(*objects[o], *holds[o], step);
            } else {
                ExpectRefusesToSolve(*objects[o], 200);
            }
        }
        if (step == WarmUp) residentAfterWarmUp = ResidentBytes();
        if (::testing::Test::HasFailure()) return;
    }
    if (ResidentSetIsMeaningful()) {
        const long long growth = ResidentBytes() - residentAfterWarmUp;
        std::printf("resident set grew by %lld bytes over %d cycles\n", growth, Cycles - WarmUp);
        EXPECT_LE(growth, 1 << 20);
    }
}

// Ten thousand Refactorize calls on one analysis, failing (not positive
// definite, refused memory, failed release, an entry outside the structure)
// and succeeding at random: the manager holds the same groups after every
// call (and one work group more right after a failed release, which the
// next call releases), and the resident set stays flat.
TEST(Stress, TenThousandRefactorizationsKeepMemoryFlat)
{
    Matrices m;
    UpperMatrix good = m.good;
    UpperMatrix indefinite = m.good;
    indefinite.values[indefinite.colptr[60] - 1] = -1.0;
    UpperMatrix outside = m.good;
    outside.rowind[outside.colptr[100]] = 1;  // column 101 claims row 1 instead of its first neighbour
    ZevraSparse s;
    ASSERT_EQ(s.Analyze(good.n, good.Nonzeros(), good.colptr.data(), good.rowind.data(), nullptr), 0);
    ZevraMemoryManager* manager = Inspector::Manager(s);
    const int groups = manager->GroupCount();
    const std::size_t held = manager->BytesHeld();
    std::mt19937 random(Seed + 2);
    constexpr int Calls = 10000;
    long long residentBefore = 0;
    bool stranded = false;  // a work group is waiting for the next numeric factorization to release it
    for (int call = 0; call < Calls; ++call) {
        SCOPED_TRACE("seed " + std::to_string(Seed + 2) + ", call " + std::to_string(call));
        if (call == 200) residentBefore = ResidentBytes();
        const int kind = static_cast<int>(random() % 5);
        UpperMatrix& a = kind == 1 ? indefinite : kind == 4 ? outside : good;
        if (kind == 2) manager->RefuseAllocation(1);
        if (kind == 3) manager->FailRelease(stranded ? 2 : 1);  // the waiting group is released first
        const int result = s.Refactorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
        const int expected[] = {0, 1, 2, -1, 3};
        ASSERT_EQ(result, expected[kind]);
        stranded = kind == 3 || (stranded && kind == 4);
        ASSERT_EQ(Inspector::Manager(s), manager);
        ASSERT_EQ(manager->GroupCount(), groups + (stranded ? 1 : 0));
        if (!stranded) {
            ASSERT_EQ(manager->BytesHeld(), held);
        }
        if (result == 0) ExpectSolves(s, good, call);
        if (::testing::Test::HasFailure()) return;
    }
    if (ResidentSetIsMeaningful()) {
        const long long growth = ResidentBytes() - residentBefore;
        std::printf("resident set grew by %lld bytes over %d calls\n", growth, Calls - 200);
        EXPECT_LE(growth, 1 << 20);
    }
}

// The loading by column takes its own work group: when that group cannot
// be released, the call fails, and the next one releases it first and
// factors as before, the manager holding what it held (the grid above loads
// by searching, so this takes a matrix with more entries per column).
TEST(Stress, AFailedReleaseOfTheLoadingsWorkGroupIsMadeGoodByTheNextCall)
{
    const UpperMatrix a = RandomSpd(80, 0.3, Seed + 3);
    ASSERT_TRUE(LoadByColumnWanted(KernelChoice(), a.n, a.Nonzeros()));
    UpperMatrix input = a;
    ZevraSparse s;
    ASSERT_EQ(s.Factorize(input.n, input.Nonzeros(), input.colptr.data(), input.rowind.data(), input.values.data()),
              0);
    ZevraMemoryManager* manager = Inspector::Manager(s);
    const int groups = manager->GroupCount();
    const std::size_t held = manager->BytesHeld();
    for (int call = 0; call < 50; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        manager->FailRelease(1);
        ASSERT_EQ(s.Refactorize(input.n, input.Nonzeros(), input.colptr.data(), input.rowind.data(),
                                input.values.data()),
                  -1);
        ASSERT_EQ(manager->GroupCount(), groups + 1);
        ASSERT_EQ(s.Refactorize(input.n, input.Nonzeros(), input.colptr.data(), input.rowind.data(),
                                input.values.data()),
                  0);
        ASSERT_EQ(manager->GroupCount(), groups);
        ASSERT_EQ(manager->BytesHeld(), held);
        ExpectSolves(s, a, call);
        if (::testing::Test::HasFailure()) return;
    }
}

// The factor storage copied out of an object, to compare bit for bit.
struct FactorCopy {
    int order = 0, factorNonzeros = 0, subscriptCount = 0;
    std::vector<int> perm, invPerm, subscriptStart, subscripts, columnStart;
    std::vector<double> factorValues, diagonal;

    explicit FactorCopy(const ZevraSparse& s)
    {
        const FactorStorage f = Inspector::Storage(s);
        order = f.order;
        factorNonzeros = f.factorNonzeros;
        subscriptCount = f.subscriptCount;
        perm.assign(f.perm, f.perm + order);
        invPerm.assign(f.invPerm, f.invPerm + order);
        subscriptStart.assign(f.subscriptStart, f.subscriptStart + order + 1);
        subscripts.assign(f.subscripts, f.subscripts + subscriptCount);
        columnStart.assign(f.columnStart, f.columnStart + order + 1);
        factorValues.assign(f.factorValues, f.factorValues + factorNonzeros);
        diagonal.assign(f.diagonal, f.diagonal + order);
    }
};

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

void ExpectSameFactor(const FactorCopy& a, const FactorCopy& b)
{
    EXPECT_EQ(a.order, b.order);
    EXPECT_EQ(a.factorNonzeros, b.factorNonzeros);
    EXPECT_EQ(a.subscriptCount, b.subscriptCount);
    EXPECT_EQ(a.perm, b.perm);
    EXPECT_EQ(a.invPerm, b.invPerm);
    EXPECT_EQ(a.subscriptStart, b.subscriptStart);
    EXPECT_EQ(a.subscripts, b.subscripts);
    EXPECT_EQ(a.columnStart, b.columnStart);
    EXPECT_TRUE(SameBits(a.factorValues, b.factorValues));
    EXPECT_TRUE(SameBits(a.diagonal, b.diagonal));
}

UpperMatrix FromFile(const char* name)
{
    MatrixMarketMatrix file;
    const MatrixMarketStatus status = ReadMatrixMarketMatrix(std::string(ZEVRA_TEST_DATA) + "/" + name, file);
    EXPECT_TRUE(status.Ok()) << status.Describe(name);
    return UpperMatrix{file.n, file.colptr, file.rowind, file.values};
}

TEST(Stress, SameMatrixFactoredTwiceGivesBitIdenticalFactorsAndSolutions)
{
    struct Case {
        const char* what;
        UpperMatrix a;
    };
    const Case cases[] = {
        {"bcsstk01", FromFile("bcsstk01.mtx")},
        {"494_bus", FromFile("494_bus.mtx")},
        {"3D Laplacian 9x8x7", GridLaplacian3D(9, 8, 7)},
        {"random SPD 300", RandomSpd(300, 0.03, Seed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpperMatrix a = c.a;
        const std::vector<double> b = RightHandSide(a.n, 1);
        ZevraSparse first, second;
        ASSERT_EQ(Factor(first, a), 0);
        const FactorCopy firstFactor(first);
        std::vector<double> x1 = b;
        double* rhs = x1.data();
        ASSERT_EQ(first.Solve(a.n, rhs), 0);

        // Another object, and the same object again after other work.
        ASSERT_EQ(Factor(second, a), 0);
        ExpectSameFactor(firstFactor, FactorCopy(second));
        UpperMatrix other = GridLaplacian2D(5, 5);
        ASSERT_EQ(Factor(first, other), 0);
        ASSERT_EQ(Factor(first, a), 0);
        ExpectSameFactor(firstFactor, FactorCopy(first));
        for (ZevraSparse* s : {&first, &second}) {
            std::vector<double> x = b;
            double* p = x.data();
            ASSERT_EQ(s->Solve(a.n, p), 0);
            EXPECT_TRUE(SameBits(x, x1));
        }
    }
}

}  // namespace
