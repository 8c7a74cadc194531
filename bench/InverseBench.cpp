// The statistics calls against our own Refactorize of the same matrix on the
// same analysis: InverseDiagonal and SelectedInverse on the pattern of A
// (the recurrence does about twice the multiply-adds of one factorization),
// and a sample x = P^T L^-T z (SolveSystem with SystemLt, then SystemPt)
// against a Solve. Contenders take turns; the best time of several rounds.
// GFLOP/s: the factorization's sum over columns of (entries)^2, the
// inversion's sum of 2 |R|^2 + 3 |R| + 3 over columns of |R| rows below the
// diagonal. Then the accuracy on the bundled matrices, max |ours - dense| /
// max |dense inverse| on the diagonal and on the pattern of A, with the
// time of the plain dense inverse beside ours.
//
// Usage: InverseBench [--repeats R] [--only NAME[,NAME...]] [--data DIR] [--no-accuracy]

#include "BenchMatrixMarket.h"
#include "Matrices.h"
#include "ZevraSparse.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Seconds on a clock that never runs backwards; only differences between two calls mean anything.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The best time of each step over at least `rounds` rounds and, for short
// steps, half a second, the steps taking turns in every round.
std::vector<double> BestOf(int rounds, const std::vector<std::function<void()>>& steps)
{
    // Infinity lets the first measured time win every comparison.
    std::vector<double> best(steps.size(), std::numeric_limits<double>::infinity());
    const double start = Now();
    // The half second covers all steps together. With rounds = 3, steps that take 1 s per round
    // stop after 3 rounds, while steps of 1 ms per round go on for about 500. The cap of 1000 also
    // holds against a larger rounds.
    for (int round = 0; round < 1000 && (round < rounds || Now() - start < 0.5); ++round) {
        for (std::size_t s = 0; s < steps.size(); ++s) {
            const double stepStart = Now();
            steps[s]();
            best[s] = std::min(best[s], Now() - stepStart);
        }
    }
    return best;
}

// Operations of the numeric factorization and of the selected inversion,
// from the column lengths of L.
struct Operations {
    double factorization = 0.0;
    double inversion = 0.0;
};

// Needs a factorized s. When GetFactor fails both counts stay zero, and the rates computed from
// them print as zero.
Operations CountOperations(ZevraSparse& s)
{
    const int n = s.Order();
    // FactorNonzeros leaves out the diagonal, so n more places are needed for it.
    std::vector<int> colptr(n + 1), rowind(s.FactorNonzeros() + static_cast<std::size_t>(n));
    std::vector<double> values(rowind.size());
    Operations operations;
    if (s.GetFactor(colptr.data(), rowind.data(), values.data()) != 0) {
        return operations;
    }
    for (int j = 0; j < n; ++j) {
        // Only differences of colptr are used, so its index base does not matter. A column of 4
        // entries has below = 3 and adds 16 to the factorization and 18 + 9 + 3 = 30 to the
        // inversion. The 1.0 makes the arithmetic double, so the squares cannot overflow int.
        const double below = colptr[j + 1] - colptr[j] - 1.0;
        operations.factorization += (below + 1.0) * (below + 1.0);
        operations.inversion += 2.0 * below * below + 3.0 * below + 3.0;
    }
    return operations;
}

// The matrix, its arrays kept for the calls that shift colptr.
struct Problem {
    // The solver calls made through this struct get the copies below, so a keeps its original
    // indices for code that walks the pattern.
    BenchMatrix a;
    std::vector<int> colptr, rowind;
    std::vector<double> values;

    // Members are initialized in the order of their declaration: a takes over the matrix first,
    // and the other arrays are then copied from a. Declaring a after them would copy from a member
    // not yet constructed.
    explicit Problem(BenchMatrix matrix)
        : a(std::move(matrix)), colptr(a.colptr), rowind(a.rowind), values(a.values)
    {
    }
    int Analyze(ZevraSparse& s, const int* ordering)
    {
        return s.Analyze(a.n, a.Nonzeros(), colptr.data(), rowind.data(), ordering);
    }
    int Refactorize(ZevraSparse& s) { return s.Refactorize(a.n, a.Nonzeros(), colptr.data(), rowind.data(), values.data()); }
};

// Prepares one factorization outside the timing, then times five steps on the same object and
// prints one row. A failure prints a line in place of the row.
void TimeMatrix(BenchMatrix matrix, bool nestedDissection, int rounds)
{
    Problem problem(std::move(matrix));
    const BenchMatrix& a = problem.a;
    std::vector<int> ordering(a.n);
    if (nestedDissection &&
        ZevraSparse::NestedDissection(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), ordering.data()) != 0) {
        std::printf("%s: nested dissection failed\n", a.name.c_str());
        return;
    }
    ZevraSparse s;
    // The analysis runs once and is shared by every later Refactorize. A null ordering leaves the
    // choice of ordering to Analyze.
    if (problem.Analyze(s, nestedDissection ? ordering.data() : nullptr) != 0 || problem.Refactorize(s) != 0) {
        std::printf("%s: factorization failed\n", a.name.c_str());
        return;
    }
    const Operations operations = CountOperations(s);
    std::vector<double> diagonal(a.n), selected(a.Nonzeros()), x(a.n), sample(a.n);
    // The fixed seed repeats the same normals in every run of the program, and drawing them here
    // keeps the generator out of the sample's time.
    std::mt19937_64 generator(7);
    std::normal_distribution<double> normal;
    std::vector<double> normals(a.n);
    for (double& z : normals) {
        z = normal(generator);
    }
    bool ok = true;
    // The order of the steps fixes the indices of best used in the printout: 0 Refactorize, 1
    // InverseDiagonal, 2 SelectedInverse, 3 Solve, 4 sample. Each call stands to the left of "&&
    // ok", so it still runs, and is timed, after an earlier failure.
    const std::vector<double> best = BestOf(rounds, {
        [&] { ok = problem.Refactorize(s) == 0 && ok; },
        [&] { ok = s.InverseDiagonal(a.n, diagonal.data()) == 0 && ok; },
        [&] {
            ok = s.SelectedInverse(a.n, a.Nonzeros(), problem.colptr.data(), problem.rowind.data(), selected.data()) == 0 &&
                 ok;
        },
        [&] {
            // The solve overwrites its right-hand side, so each round has to fill it again. This
            // fill is part of the measured time, as is the copy in the sample step.
            std::fill(x.begin(), x.end(), 1.0);
            double* rhs = x.data();
            ok = s.Solve(a.n, rhs) == 0 && ok;
        },
        [&] {
            std::copy(normals.begin(), normals.end(), sample.begin());
            double* rhs = sample.data();
            // The second call works in place on the result of the first, so their order matters:
            // L^-T is applied to z first, then P^T.
            ok = s.SolveSystem(ZevraSparse::SystemLt, a.n, rhs) == 0 && s.SolveSystem(ZevraSparse::SystemPt, a.n, rhs) == 0 &&
                 ok;
        },
    });
    if (!ok) {
        std::printf("%s: a call failed\n", a.name.c_str());
        return;
    }
    // Times are in seconds, hence 1e3 for milliseconds and 1e-9 for GFLOP/s: 2e9 operations in 0.5
    // s print as 4.00.
    std::printf("%-22s %9d %11lld %9.2f %7.2f %9.2f %7.2f %5.2f %9.2f %7.2f %5.2f %8.3f %8.3f %5.2f\n",
                a.name.c_str(), a.n, s.FactorNonzeros() + static_cast<long long>(a.n), 1e3 * best[0],
                operations.factorization / best[0] * 1e-9, 1e3 * best[1], operations.inversion / best[1] * 1e-9,
                best[1] / best[0], 1e3 * best[2], operations.inversion / best[2] * 1e-9, best[2] / best[0],
                1e3 * best[3], 1e3 * best[4], best[4] / best[3]);
}

// The dense inverse of A by a plain Cholesky factorization and a solve for
// each column of the identity; false when A is not positive definite.
bool DenseInverse(const BenchMatrix& a, std::vector<double>& inverse)
{
    const int n = a.n;
    std::vector<double> l(static_cast<std::size_t>(n) * n, 0.0);  // row-major, lower
    // The index is widened before the multiplication, since n * n leaves the range of int from n =
    // 46341 on.
    auto at = [n](std::vector<double>& m, int i, int j) -> double& { return m[static_cast<std::size_t>(i) * n + j]; };
    for (int j = 0; j < n; ++j) {
        for (int p = a.colptr[j]; p < a.colptr[j + 1]; ++p) {
            const int i = a.rowind[p] - 1;
            // Row indices are one-based and columns zero-based. An entry of either triangle lands
            // in the lower one and repeated entries add up, so an off-diagonal pair stored in both
            // triangles would count twice.
            at(l, std::max(i, j), std::min(i, j)) += a.values[p];
        }
    }
    // Factorizes in place, column by column; columns before j are final when j is reached. For A =
    // [4 2; 2 5] the first column becomes 2, 1, then d = 5 - 1 = 4 gives the last diagonal entry
    // 2.
    for (int j = 0; j < n; ++j) {
        double d = at(l, j, j);
        for (int k = 0; k < j; ++k) {
            d -= at(l, j, k) * at(l, j, k);
        }
        // Written as a negation so that a NaN pivot is refused too.
        if (!(d > 0.0)) {
            return false;
        }
        at(l, j, j) = std::sqrt(d);
        for (int i = j + 1; i < n; ++i) {
            double s = at(l, i, j);
            for (int k = 0; k < j; ++k) {
                s -= at(l, i, k) * at(l, j, k);
            }
            at(l, i, j) = s / at(l, j, j);
        }
    }
    inverse.assign(static_cast<std::size_t>(n) * n, 0.0);
    std::vector<double> column(n);
    for (int c = 0; c < n; ++c) {
        std::fill(column.begin(), column.end(), 0.0);
        column[c] = 1.0;
        // Forward substitution with L. In the 2 by 2 example and c = 0, column becomes 0.5, then
        // (0 - 1 * 0.5) / 2 = -0.25.
        for (int i = 0; i < n; ++i) {
            double s = column[i];
            for (int k = 0; k < i; ++k) {
                s -= at(l, i, k) * column[k];
            }
            column[i] = s / at(l, i, i);
        }
        // Backward substitution with the transpose of L, hence the swapped indices k, i. The
        // example goes on to -0.125 and (0.5 + 0.125) / 2 = 0.3125, the first column of the
        // inverse.
        for (int i = n - 1; i >= 0; --i) {
            double s = column[i];
            for (int k = i + 1; k < n; ++k) {
                s -= at(l, k, i) * column[k];
            }
            column[i] = s / at(l, i, i);
        }
        for (int i = 0; i < n; ++i) {
            at(inverse, i, c) = column[i];
        }
    }
    return true;
}

// Holds the dense inverse as the reference, which takes two n by n arrays while it is computed and
// time growing with the cube of n, so it suits small matrices only.
void CheckAccuracy(BenchMatrix matrix)
{
    Problem problem(std::move(matrix));
    const BenchMatrix& a = problem.a;
    const int n = a.n;
    std::vector<double> dense;
    const double denseStart = Now();
    if (!DenseInverse(a, dense)) {
        std::printf("%s: the dense factorization failed\n", a.name.c_str());
        return;
    }
    const double denseTime = Now() - denseStart;
    ZevraSparse s;
    std::vector<double> diagonal(n), selected(a.Nonzeros());
    if (problem.Analyze(s, nullptr) != 0 || problem.Refactorize(s) != 0) {
        std::printf("%s: factorization failed\n", a.name.c_str());
        return;
    }
    // Analysis and factorization are finished before this clock starts, whereas the dense time
    // includes its own factorization.
    const double ourStart = Now();
    const bool ok = s.SelectedInverse(n, a.Nonzeros(), problem.colptr.data(), problem.rowind.data(), selected.data()) == 0 &&
                    s.InverseDiagonal(n, diagonal.data()) == 0;
    const double ourTime = Now() - ourStart;
    if (!ok) {
        std::printf("%s: a call failed\n", a.name.c_str());
        return;
    }
    double largest = 0.0, diagonalError = 0.0, patternError = 0.0;
    // Both errors are divided by this one largest entry of the whole inverse, so they are not
    // relative errors of single entries.
    for (double v : dense) {
        largest = std::max(largest, std::fabs(v));
    }
    for (int i = 0; i < n; ++i) {
        diagonalError = std::max(diagonalError, std::fabs(diagonal[i] - dense[static_cast<std::size_t>(i) * n + i]));
    }
    for (int j = 0; j < n; ++j) {
        for (int p = a.colptr[j]; p < a.colptr[j + 1]; ++p) {
            // selected[p] belongs to the entry p of A's pattern, so the walk uses the untouched
            // arrays of a to find its row and column.
            const int i = a.rowind[p] - 1;
            patternError = std::max(patternError, std::fabs(selected[p] - dense[static_cast<std::size_t>(i) * n + j]));
        }
    }
    std::printf("%-22s %9d %12.2e %12.2e %12.1f %12.2f\n", a.name.c_str(), n, diagonalError / largest,
                patternError / largest, 1e3 * denseTime, 1e3 * ourTime);
}

bool Wanted(const std::vector<std::string>& only, const std::string& name)
{
    // The whole name has to match, not a part of it, and an empty list keeps every matrix.
    return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 3;
    bool accuracy = true;
    std::string dataDir = ZEVRA_BENCH_DATA;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeats" && i + 1 < argc) {
            // std::atoi gives 0 for text that is not a number, which is raised to one round here.
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--data" && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (arg == "--no-accuracy") {
            accuracy = false;
        } else if (arg == "--only" && i + 1 < argc) {
            std::string list = argv[++i];
            for (std::size_t start = 0; start <= list.size();) {
                // std::min turns "not found" into the end of the list, so the last piece is taken
                // as well. Empty pieces are kept, but they equal none of the names.
                const std::size_t comma = std::min(list.find(',', start), list.size());
                only.push_back(list.substr(start, comma - start));
                start = comma + 1;
            }
        } else {
            std::fprintf(stderr, "usage: InverseBench [--repeats R] [--only NAME[,NAME...]] [--data DIR] [--no-accuracy]\n");
            return 2;
        }
    }

    std::printf("Times in ms, best of %d rounds or more; ratios against Refactorize (inverse) and Solve (sample).\n",
                rounds);
    std::printf("%-22s %9s %11s %9s %7s %9s %7s %5s %9s %7s %5s %8s %8s %5s\n", "matrix", "n", "nnz(L)",
                "refactor", "GFLOP/s", "invdiag", "GFLOP/s", "ratio", "selinv", "GFLOP/s", "ratio", "solve", "sample",
                "ratio");
    struct Timed {
        std::string name;
        bool nestedDissection;
        std::function<BenchMatrix()> make;
    };
    // The first function refers to dataDir in main, which outlives the list. A grid is generated
    // only once its name has passed the filter.
    const std::vector<Timed> timed = {
        {"bcsstk13", false, [&] { return ReadBenchMatrix(dataDir + "/bcsstk13.mtx", "bcsstk13"); }},
        {GridName2D(1000, false), true, [] { return Grid2D(1000, false); }},
        {GridName3D(40, false), true, [] { return Grid3D(40, false); }},
    };
    for (const Timed& t : timed) {
        if (Wanted(only, t.name)) {
            BenchMatrix a = t.make();
            if (a.n > 0) {
                // The ordering is added to the label after filtering, so --only takes the name
                // without " nd" or " mmd".
                a.name = t.name + (t.nestedDissection ? " nd" : " mmd");
                TimeMatrix(std::move(a), t.nestedDissection, rounds);
            }
        }
    }
    if (!accuracy) {
        return 0;
    }
    std::printf("\nAccuracy: max |ours - dense| / max |dense inverse|; times in ms of the dense inverse and of\n"
                "our SelectedInverse on A's pattern plus InverseDiagonal.\n");
    std::printf("%-22s %9s %12s %12s %12s %12s\n", "matrix", "n", "diagonal", "pattern", "dense", "ours");
    for (const char* file : {"bcsstk01", "494_bus", "dwt_992", "jagmesh7", "bcsstk13"}) {
        if (Wanted(only, file)) {
            BenchMatrix a = ReadBenchMatrix(dataDir + "/" + file + ".mtx", file);
            // An unreadable file has already been reported on stderr and is left out of the table.
            if (a.n > 0) {
                CheckAccuracy(std::move(a));
            }
        }
    }
    return 0;
}
