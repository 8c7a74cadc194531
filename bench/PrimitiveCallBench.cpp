// Shows what a call of the math kernel's vector primitives costs in the hot
// loops: the sparse scatter-add e_daxpyi and the sparse dot product e_ddoti,
// called once per index list as the factorization and the solves call them
// once per column update, against the same loop written out by hand, and
// against a call the compiler may not inline. Index lists are increasing row
// numbers with small gaps, like the compressed columns of a factor; the pools
// differ in list length. Prints best-of-N times per entry and the ratios, and
// checks that the variants give bit-identical results.
//
// Usage: PrimitiveCallBench [--repeats N]

#include "SparseBlas.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Many index lists laid out one after another, with their values, as the
// columns of a factor lie in its storage.
struct ListPool {
    std::string name;
    std::vector<int> start;      // list m occupies [start[m], start[m + 1])
    std::vector<int> index;      // 1-based positions in the target vector
    std::vector<double> values;  // parallel to index
    std::vector<double> factors; // one multiplier per list
};

// Small enough that the pool and the target stay in the core's cache: with no
// memory stalls to hide behind, any overhead of the call shows in full.
constexpr int TargetLength = 1 << 14;
constexpr int PoolEntries = 1 << 15;
constexpr int PassesPerSample = 16;

ListPool MakePool(const std::string& name, int shortest, int longest, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(shortest, longest);
    std::uniform_int_distribution<int> gap(1, 4);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    ListPool pool;
    pool.name = name;
    pool.start.push_back(0);
    while (static_cast<int>(pool.index.size()) < PoolEntries) {
        const int count = length(random);
        std::uniform_int_distribution<int> first(1, TargetLength - 4 * count);
        int row = first(random);
        for (int k = 0; k < count; ++k) {
            pool.index.push_back(row);
            pool.values.push_back(value(random));
            row += gap(random);
        }
        pool.start.push_back(static_cast<int>(pool.index.size()));
        pool.factors.push_back(1e-3 * value(random));
    }
    return pool;
}

// --- scatter-add: target(index(k)) += factor * values(k) over every list.

__attribute__((noinline)) void ScatterThroughPrimitive(ListPool& pool, double* target)
{
    const int lists = static_cast<int>(pool.factors.size());
    for (int m = 0; m < lists; ++m) {
        int count = pool.start[m + 1] - pool.start[m];
        e_daxpyi(&count, &pool.factors[m], &pool.values[pool.start[m]], &pool.index[pool.start[m]], target);
    }
}

__attribute__((noinline)) void ScatterByHand(ListPool& pool, double* target)
{
    const int lists = static_cast<int>(pool.factors.size());
    for (int m = 0; m < lists; ++m) {
        const double factor = pool.factors[m];
        for (int p = pool.start[m]; p < pool.start[m + 1]; ++p) {
            target[pool.index[p] - 1] += factor * pool.values[p];
        }
    }
}

// The primitive behind a real call, for comparison with the inlined use.
__attribute__((noinline)) void OutOfLineDaxpyi(int* count, double* a, double* x, int* index, double* y)
{
    e_daxpyi(count, a, x, index, y);
}

__attribute__((noinline)) void ScatterThroughCall(ListPool& pool, double* target)
{
    const int lists = static_cast<int>(pool.factors.size());
    for (int m = 0; m < lists; ++m) {
        int count = pool.start[m + 1] - pool.start[m];
        OutOfLineDaxpyi(&count, &pool.factors[m], &pool.values[pool.start[m]], &pool.index[pool.start[m]], target);
    }
}

// --- sparse dot: the sum over lists of factor * dot(values, target(index)).

__attribute__((noinline)) double DotThroughPrimitive(ListPool& pool, double* target)
{
    const int lists = static_cast<int>(pool.factors.size());
    double total = 0.0;
    for (int m = 0; m < lists; ++m) {
        int count = pool.start[m + 1] - pool.start[m];
        total += pool.factors[m] * e_ddoti(&count, &pool.values[pool.start[m]], &pool.index[pool.start[m]], target);
    }
    return total;
}

__attribute__((noinline)) double DotByHand(ListPool& pool, double* target)
{
    const int lists = static_cast<int>(pool.factors.size());
    double total = 0.0;
    for (int m = 0; m < lists; ++m) {
        double sum = 0.0;
        for (int p = pool.start[m]; p < pool.start[m + 1]; ++p) {
            sum += pool.values[p] * target[pool.index[p] - 1];
        }
        total += pool.factors[m] * sum;
    }
    return total;
}

__attribute__((noinline)) double OutOfLineDdoti(int* count, double* x, int* index, double* y)
{
    return e_ddoti(count, x, index, y);
}

__attribute__((noinline)) double DotThroughCall(ListPool& pool, double* target)
{
    const int lists = static_cast<int>(pool.factors.size());
    double total = 0.0;
    for (int m = 0; m < lists; ++m) {
        int count = pool.start[m + 1] - pool.start[m];
        total += pool.factors[m] * OutOfLineDdoti(&count, &pool.values[pool.start[m]], &pool.index[pool.start[m]], target);
    }
    return total;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Best-of-repeats seconds of each variant; the variants take turns, each
// round starting with the next one.
template <std::size_t Count, class Run>
std::vector<double> BestTimes(int repeats, Run run)
{
    std::vector<double> best(Count, 1e300);
    for (int r = 0; r < repeats; ++r) {
        for (std::size_t turn = 0; turn < Count; ++turn) {
            const std::size_t v = (turn + static_cast<std::size_t>(r)) % Count;
            const double start = Now();
            for (int pass = 0; pass < PassesPerSample; ++pass) {
                run(v);
            }
            best[v] = std::min(best[v], (Now() - start) / PassesPerSample);
        }
    }
    return best;
}

void PrintRow(const char* operation, const ListPool& pool, const std::vector<double>& seconds, bool identical)
{
    const double entries = static_cast<double>(pool.index.size());
    const double lists = static_cast<double>(pool.factors.size());
    std::printf("  %-8s %-14s %8.1f %9.3f %9.3f %9.3f %8.3f %8.3f  %s\n", operation, pool.name.c_str(),
                entries / lists, 1e9 * seconds[0] / entries, 1e9 * seconds[1] / entries, 1e9 * seconds[2] / entries,
                seconds[0] / seconds[1], seconds[2] / seconds[1], identical ? "yes" : "NO");
}

} // namespace

int main(int argc, char** argv)
{
    int repeats = 101;
    if (argc == 3 && std::strcmp(argv[1], "--repeats") == 0) {
        repeats = std::max(1, std::atoi(argv[2]));
    }
    std::vector<ListPool> pools = {MakePool("short 1-16", 1, 16, 11), MakePool("medium 17-128", 17, 128, 12),
                                   MakePool("long 256-2048", 256, 2048, 13)};

    std::printf("PrimitiveCallBench: %d entries per pool, target of %d doubles, best of %d samples of %d passes\n",
                PoolEntries, TargetLength, repeats, PassesPerSample);
    std::printf("  %-8s %-14s %8s %9s %9s %9s %8s %8s  %s\n", "op", "lists", "avg len", "prim ns", "hand ns",
                "call ns", "prim/hd", "call/hd", "bit-identical");
    std::vector<double> seed(TargetLength);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (double& v : seed) {
        v = value(random);
    }
    // Bring the core up to speed before the first timing.
    std::vector<double> scratch(seed);
    for (const double start = Now(); Now() - start < 0.3;) {
        ScatterByHand(pools[0], scratch.data());
    }
    for (ListPool& pool : pools) {
        // One pass of each variant from the same start must agree bit for bit.
        std::vector<std::vector<double>> targets(3, seed);
        ScatterThroughPrimitive(pool, targets[0].data());
        ScatterByHand(pool, targets[1].data());
        ScatterThroughCall(pool, targets[2].data());
        const bool scatterIdentical =
            std::memcmp(targets[0].data(), targets[1].data(), sizeof(double) * TargetLength) == 0 &&
            std::memcmp(targets[2].data(), targets[1].data(), sizeof(double) * TargetLength) == 0;
        // Timed on one shared target, so that every variant meets the same
        // placement of its stores relative to its loads.
        double* target = targets[0].data();
        const std::vector<double> scatterTimes = BestTimes<3>(repeats, [&](std::size_t variant) {
            if (variant == 0) {
                ScatterThroughPrimitive(pool, target);
            } else if (variant == 1) {
                ScatterByHand(pool, target);
            } else {
                ScatterThroughCall(pool, target);
            }
        });
        PrintRow("daxpyi", pool, scatterTimes, scatterIdentical);

        double dots[3] = {DotThroughPrimitive(pool, seed.data()), DotByHand(pool, seed.data()),
                          DotThroughCall(pool, seed.data())};
        const bool dotIdentical = std::memcmp(&dots[0], &dots[1], sizeof(double)) == 0 &&
                                  std::memcmp(&dots[2], &dots[1], sizeof(double)) == 0;
        double sink = 0.0;
        const std::vector<double> dotTimes = BestTimes<3>(repeats, [&](std::size_t variant) {
            if (variant == 0) {
                sink += DotThroughPrimitive(pool, seed.data());
            } else if (variant == 1) {
                sink += DotByHand(pool, seed.data());
            } else {
                sink += DotThroughCall(pool, seed.data());
            }
        });
        PrintRow("ddoti", pool, dotTimes, dotIdentical && sink == sink);
    }
    std::printf("  prim = e_daxpyi / e_ddoti called inline per list, hand = the same loop written at the call\n"
                "  site, call = the primitive behind a call that is not inlined; ns per entry; ratios below\n"
                "  or near 1.0 mean the primitive costs no more than the loop.\n");
    return 0;
}
