// zevra-solve --engine mumps, run as a user runs it: MUMPS over MPI on 1, 2
// and 4 ranks of this machine. Its solutions are checked by their residual
// and against the library's own solution of the same system; the orderings
// handed to MUMPS by the fill they must leave; its failures by exit status.

#include "BundledMatrices.h"
#include "ChildProcess.h"
#include "MatrixMarket.h"
#include "MumpsEngine.h"
#include "MumpsWire.h"
#include "PrivateSocket.h"
#include "SolveStatus.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ToolRun {
    int exit = -1;
    std::string out;
    std::string err;
};

std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file of this test process alone: tests run in parallel.
std::string TempPath(const std::string& name)
{
    return ::testing::TempDir() + "zevra-mumps-test-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + name;
}

std::string WriteTemp(const std::string& name, const std::string& text)
{
    const std::string path = TempPath(name);
    std::ofstream(path) << text;
    return path;
}

// The options every run hands mpirun here: more ranks than cores may be
// asked for, and mpirun refuses root unless told.
std::string MpirunOptions()
{
    return geteuid() == 0 ? "--oversubscribe --allow-run-as-root" : "--oversubscribe";
}

ToolRun RunMumps(const std::string& arguments, int ranks, const std::string& mpirunOptions = MpirunOptions())
{
    const std::string out = TempPath("stdout.txt");
    const std::string err = TempPath("stderr.txt");
    const std::string command = std::string(ZEVRA_SOLVE_TOOL) + " --engine mumps --ranks " + std::to_string(ranks) +
                                " --mpirun-options '" + mpirunOptions + "' " + arguments + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(out);
    run.err = Slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

// The number, or the string, after "key": in a JSON object on one line.
double JsonNumber(const std::string& json, const std::string& key)
{
    const std::size_t at = json.find("\"" + key + "\": ");
    return at == std::string::npos ? std::nan("") : std::strtod(json.c_str() + at + key.size() + 4, nullptr);
}

std::string JsonText(const std::string& json, const std::string& key)
{
    const std::size_t at = json.find("\"" + key + "\": \"");
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t start = at + key.size() + 5;
    return json.substr(start, json.find('"', start) - start);
}

// The upper triangle as a Matrix Market file (its entries listed below the
// diagonal, as the format keeps symmetric matrices).
std::string WriteMatrix(const std::string& name, const UpperMatrix& a)
{
    std::ostringstream text;
    text.precision(17);
    text << "%%MatrixMarket matrix coordinate real symmetric\n"
         << a.n << " " << a.n << " " << a.Nonzeros() << "\n";
    for (int j = 0; j < a.n; ++j) {
        for (int p = a.colptr[j]; p < a.colptr[j + 1]; ++p) {
            text << j + 1 << " " << a.rowind[p] << " " << a.values[p] << "\n";
        }
    }
    return WriteTemp(name, text.str());
}

// The library's solution of A x = b, the reference MUMPS is held to.
std::vector<double> LibrarySolution(UpperMatrix a, const std::vector<double>& b)
{
    ZevraSparse solver;
    EXPECT_EQ(solver.Factorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data()), 0);
    std::vector<double> x = b;
    double* rhs = x.data();
    EXPECT_EQ(solver.Solve(a.n, rhs), 0);
    return x;
}

double MaxAbs(const std::vector<double>& v)
{
    double largest = 0.0;
    for (const double value : v) {
        largest = std::fmax(largest, std::fabs(value));
    }
    return largest;
}

struct Problem {
    const char* name;
    UpperMatrix a;
    double agreement;  // allowed max |x_mumps - x_library| / max |x_library|
};

// bcsstk13's condition number is near 10^10: two backward-stable solutions
// may differ by about 10^10 times the rounding unit, and differ by 10^-11
// here. The grid is well conditioned (10^-14 here).
std::vector<Problem> Problems()
{
    return {{"bcsstk13", MatrixFromDataFile("bcsstk13.mtx"), 1e-8}, {"grid-3d-12", GridLaplacian3D(12, 12, 12), 1e-12}};
}

TEST(MumpsEngine, SolvesAsTheLibraryDoesOnOneTwoAndFourRanks)
{
    for (const Problem& problem : Problems()) {
        const UpperMatrix& a = problem.a;
        ASSERT_GT(a.n, 0) << problem.name;
        const std::string matrix = WriteMatrix(std::string(problem.name) + ".mtx", a);
        const std::vector<double> b = Multiply(a, std::vector<double>(static_cast<std::size_t>(a.n), 1.0));
        const std::vector<double> reference = LibrarySolution(a, b);
        for (const int ranks : {1, 2, 4}) {
            const std::string out = TempPath("x.mtx");
            const ToolRun run = RunMumps(matrix + " --json --out " + out, ranks);
            ASSERT_EQ(run.exit, 0) << problem.name << " on " << ranks << " ranks\n" << run.err;
            EXPECT_EQ(JsonText(run.out, "engine"), "mumps") << run.out;
            EXPECT_EQ(JsonNumber(run.out, "ranks"), ranks) << run.out;
            EXPECT_EQ(JsonText(run.out, "ordering"), "mumps") << run.out;
            EXPECT_GE(JsonNumber(run.out, "nnz_L"), a.Nonzeros()) << run.out;

            DenseColumns x;
            ASSERT_TRUE(ReadMatrixMarketArray(out, x).Ok()) << out;
            std::remove(out.c_str());
            ASSERT_EQ(x.rows, a.n);
            const std::vector<double> solution(x.values.begin(), x.values.end());
            const double residual = RelativeResidual(a, solution, b);
            EXPECT_LT(residual, 1e-14) << problem.name << " on " << ranks << " ranks";
            EXPECT_NEAR(JsonNumber(run.out, "residual"), residual, 1e-3 * residual + 1e-18) << run.out;
            std::vector<double> difference(solution);
            for (std::size_t i = 0; i < difference.size(); ++i) {
                difference[i] -= reference[i];
            }
            EXPECT_LE(MaxAbs(difference), problem.agreement * MaxAbs(reference))
                << problem.name << " on " << ranks << " ranks";
        }
        std::remove(matrix.c_str());
    }
}

// Several right-hand sides, repeats and refactorizations go through as
// they do with the library, and the text report names MUMPS.
TEST(MumpsEngine, TakesTheLibrarysOptions)
{
    const std::string matrix = WriteMatrix("grid.mtx", GridLaplacian3D(8, 8, 8));
    const ToolRun json = RunMumps(matrix + " --nrhs 3 --repeat 2 --refactor 2 --json", 2);
    ASSERT_EQ(json.exit, 0) << json.err;
    EXPECT_EQ(JsonNumber(json.out, "rhs_count"), 3) << json.out;
    EXPECT_EQ(JsonNumber(json.out, "refactorizations"), 2) << json.out;
    EXPECT_LT(JsonNumber(json.out, "residual"), 1e-14) << json.out;
    EXPECT_LT(JsonNumber(json.out, "max_error"), 1e-12) << json.out;
    const ToolRun text = RunMumps(matrix, 2);
    ASSERT_EQ(text.exit, 0) << text.err;
    EXPECT_NE(text.out.find("\nengine            MUMPS "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\ntime factorize    "), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("\nsubscripts "), std::string::npos) << text.out;
    std::remove(matrix.c_str());
}

// The star on n nodes with its centre first fills L completely; with its
// centre last it leaves no fill. MUMPS, handed either order, must leave
// that fill: the permutation reached it the right way round.
TEST(MumpsEngine, GivenOrderingsAreThePivotOrderOfMumps)
{
    const int n = 30;
    std::string star = "%%MatrixMarket matrix coordinate pattern symmetric\n" + std::to_string(n) + " " +
                       std::to_string(n) + " " + std::to_string(n - 1) + "\n";
    std::string centreLast;
    for (int leaf = 2; leaf <= n; ++leaf) {
        star += std::to_string(leaf) + " 1\n";
        centreLast += std::to_string(leaf) + "\n";
    }
    centreLast += "1\n";
    const std::string starPath = WriteTemp("star.mtx", star);
    const std::string orderingPath = WriteTemp("centre-last.txt", centreLast);
    const ToolRun full = RunMumps(starPath + " --ordering natural --json", 2);
    const ToolRun sparse = RunMumps(starPath + " --ordering " + orderingPath + " --json", 2);
    ASSERT_EQ(full.exit, 0) << full.err;
    ASSERT_EQ(sparse.exit, 0) << sparse.err;
    EXPECT_EQ(JsonText(full.out, "mumps_ordering"), "given");
    EXPECT_EQ(JsonNumber(full.out, "nnz_L"), n * (n + 1) / 2) << full.out;
    EXPECT_EQ(JsonNumber(sparse.out, "nnz_L"), 2 * n - 1) << sparse.out;

    // On a grid MUMPS merges columns into fronts, adding some zeros to the
    // fill of the library's own factor with the same ordering, never less.
    const std::string grid = WriteMatrix("grid.mtx", GridLaplacian3D(12, 12, 12));
    for (const char* ordering : {"nd", "mmd"}) {
        UpperMatrix a = GridLaplacian3D(12, 12, 12);
        std::vector<int> permutation(static_cast<std::size_t>(a.n));
        ZevraSparse solver;
        if (std::string(ordering) == "nd") {
            ASSERT_EQ(ZevraSparse::NestedDissection(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(),
                                                    permutation.data()),
                      0);
            ASSERT_EQ(solver.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), permutation.data()), 0);
        } else {
            ASSERT_EQ(solver.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nullptr), 0);
        }
        const double libraryEntries = static_cast<double>(solver.FactorNonzeros()) + a.n;
        const ToolRun run = RunMumps(grid + " --ordering " + ordering + " --json", 4);
        ASSERT_EQ(run.exit, 0) << ordering << "\n" << run.err;
        EXPECT_EQ(JsonText(run.out, "mumps_ordering"), "given") << run.out;
        EXPECT_GE(JsonNumber(run.out, "nnz_L"), libraryEntries) << ordering << "\n" << run.out;
        EXPECT_LE(JsonNumber(run.out, "nnz_L"), 1.5 * libraryEntries) << ordering << "\n" << run.out;
    }
    for (const std::string& path : {starPath, orderingPath, grid}) {
        std::remove(path.c_str());
    }
}

// A matrix that is not positive definite ends with status 10 and MUMPS's
// reason on one line: negative pivots, which MUMPS counts without failing,
// or a zero pivot, at which it fails.
TEST(MumpsEngine, NotPositiveDefiniteEndsWithStatusTenAndTheReason)
{
    struct Case {
        const char* name;
        const char* matrix;
        const char* reason;
    };
    const Case cases[] = {
        {"indefinite", "3 3 5\n1 1 1\n2 1 2\n2 2 1\n3 2 0.5\n3 3 4\n", "1 negative pivot (INFOG(12) = 1)"},
        {"singular", "2 2 3\n1 1 1\n2 1 1\n2 2 1\n", "INFOG(1) = -10"},
    };
    for (const Case& c : cases) {
        const std::string path =
            WriteTemp(std::string(c.name) + ".mtx",
                      std::string("%%MatrixMarket matrix coordinate real symmetric\n") + c.matrix);
        for (const int ranks : {1, 2}) {
            const ToolRun run = RunMumps(path, ranks);
            EXPECT_EQ(run.exit, static_cast<int>(SolveExit::NotPositiveDefinite)) << c.name << "\n" << run.err;
            EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << "\n" << run.err;
            EXPECT_EQ(run.err.rfind("zevra-solve: MUMPS on ", 0), 0u) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(run.out, "");
        }
        std::remove(path.c_str());
    }
}

// mpirun that cannot start the ranks ends the run with status 6 and a last
// line of zevra-solve's own.
TEST(MumpsEngine, MpirunThatFailsEndsWithStatusSix)
{
    const ToolRun run = RunMumps(std::string(ZEVRA_TEST_DATA) + "/bcsstk01.mtx", 1, "--no-such-option");
    EXPECT_EQ(run.exit, static_cast<int>(SolveExit::EngineFailed)) << run.err;
    const std::size_t lastLine = run.err.rfind('\n', run.err.size() - 2);
    EXPECT_EQ(run.err.compare(lastLine == std::string::npos ? 0 : lastLine + 1, 13, "zevra-solve: "), 0) << run.err;
    EXPECT_EQ(run.out, "");
}

// Requests to zevra-mumps-worker written byte by byte, sound or broken.
class RequestBytes {
public:
    template <typename T>
    RequestBytes& Add(const T& value)
    {
        const char* bytes = reinterpret_cast<const char*>(&value);
        text_.append(bytes, sizeof value);
        return *this;
    }
    template <typename T>
    RequestBytes& AddAll(const std::vector<T>& values)
    {
        for (const T& value : values) {
            Add(value);
        }
        return *this;
    }
    // A section: its first column and column count, starts, rows, values.
    RequestBytes& Section(int first, const std::vector<std::int32_t>& starts, const std::vector<std::int32_t>& rows,
                          const std::vector<double>& values)
    {
        Add(MatrixSectionHeader{first, static_cast<std::int32_t>(starts.size()) - 1,
                                static_cast<std::int64_t>(rows.size())});
        return AddAll(starts).AddAll(rows).AddAll(values);
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// The header of a request on `ranks` ranks for the 2 x 2 matrix [4 1; 1 3]
// (three entries), one right-hand side.
MumpsRequestHeader SmallHeader(int ranks)
{
    MumpsRequestHeader header{};
    header.n = 2;
    header.ranks = ranks;
    header.nonzeros = 3;
    header.rhsCount = 1;
    header.repeats = 1;
    return header;
}

// Starts the worker on `ranks` ranks as zevra-solve does, sends it
// `request` and then the end of its input, and reads its outcome (and, when
// it solved, the two values of the solution).
struct WorkerAnswer {
    bool replied = false;
    MumpsOutcome outcome{};
    double x[2] = {0.0, 0.0};
    int mpirunStatus = -1;
};

WorkerAnswer AskWorker(const std::string& request, int ranks)
{
    std::signal(SIGPIPE, SIG_IGN);  // a worker that refuses stops reading
    WorkerAnswer answer;
    PrivateSocket channel;
    std::string error;
    EXPECT_TRUE(channel.Open(error)) << error;
    std::vector<std::string> command = {BuiltMpirun()};
    std::istringstream words(MpirunOptions());
    for (std::string word; words >> word;) {
        command.push_back(word);
    }
    command.insert(command.end(), {"-n", std::to_string(ranks), ZEVRA_MUMPS_WORKER, channel.Path()});
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    ChildProcess mpirun;
    EXPECT_TRUE(mpirun.Start(command, environment, error)) << error;
    const int fd = channel.Accept(mpirun, error);
    if (fd >= 0) {
        WriteExactly(fd, request.data(), request.size());
        shutdown(fd, SHUT_WR);
        char magic[sizeof kReplyMagic];
        MumpsMessageHead head{};
        answer.replied = ReadExactly(fd, magic, sizeof magic) && std::memcmp(magic, kReplyMagic, sizeof magic) == 0;
        while (answer.replied && ReadExactly(fd, &head, sizeof head) && head.tag == MumpsMessage::PhaseStarted) {
            MumpsPhaseStarted started{};
            answer.replied = ReadExactly(fd, &started, sizeof started);
        }
        answer.replied = answer.replied && head.tag == MumpsMessage::Outcome &&
                         ReadExactly(fd, &answer.outcome, sizeof answer.outcome);
        if (answer.replied && MumpsSolved(answer.outcome)) {
            answer.replied = ReadExactly(fd, answer.x, sizeof answer.x);
        }
    }
    answer.mpirunStatus = mpirun.Wait();
    return answer;
}

// The worker checks every request before MUMPS sees it: a broken one is
// refused whole, with the worker and mpirun ending cleanly. The sound one
// first shows that the requests are built as the worker reads them.
TEST(MumpsWorker, RefusesBrokenRequestsWhole)
{
    const std::vector<double> b = {5.0, 4.0};  // A * (1, 1)
    struct Case {
        const char* name;
        int ranks;
        std::string request;
        WorkerProblem problem;
    };
    auto sound = [&](int ranks) {
        RequestBytes r;
        r.AddAll(std::vector<char>(kRequestMagic, kRequestMagic + 8)).Add(SmallHeader(ranks));
        if (ranks == 1) {
            r.Section(0, {0, 1, 3}, {1, 1, 2}, {4.0, 1.0, 3.0});
        } else {
            r.Section(0, {0, 1}, {1}, {4.0}).Section(1, {0, 2}, {1, 2}, {1.0, 3.0});
        }
        return r;
    };
    auto withHeader = [&](const MumpsRequestHeader& header) {
        RequestBytes r;
        r.AddAll(std::vector<char>(kRequestMagic, kRequestMagic + 8)).Add(header);
        return r;
    };
    MumpsRequestHeader tooFewRanks = SmallHeader(1);
    tooFewRanks.ranks = 3;
    MumpsRequestHeader noRhs = SmallHeader(1);
    noRhs.rhsCount = 0;
    MumpsRequestHeader ordered = SmallHeader(1);
    ordered.givenOrdering = 1;
    const Case cases[] = {
        {"sound", 1, sound(1).AddAll(b).Text(), WorkerProblem::None},
        {"sound on two ranks", 2, sound(2).AddAll(b).Text(), WorkerProblem::None},
        {"another magic", 1, std::string("ZEVRAMQ0") + sound(1).AddAll(b).Text().substr(8), WorkerProblem::BadRequest},
        {"more ranks than mpirun started", 1, withHeader(tooFewRanks).Text(), WorkerProblem::RankCount},
        {"no right-hand side", 1, withHeader(noRhs).Text(), WorkerProblem::BadRequest},
        {"row 0", 1,
         withHeader(SmallHeader(1)).Section(0, {0, 1, 3}, {1, 0, 2}, {4.0, 1.0, 3.0}).AddAll(b).Text(),
         WorkerProblem::BadRequest},
        {"row below the diagonal", 1,
         withHeader(SmallHeader(1)).Section(0, {0, 2, 3}, {1, 2, 2}, {4.0, 1.0, 3.0}).AddAll(b).Text(),
         WorkerProblem::BadRequest},
        {"starts that fall", 1,
         withHeader(SmallHeader(1)).Section(0, {0, 2, 1}, {1, 1, 2}, {4.0, 1.0, 3.0}).AddAll(b).Text(),
         WorkerProblem::BadRequest},
        {"more entries than the header", 1,
         withHeader(SmallHeader(1)).Section(0, {0, 1, 4}, {1, 1, 2, 2}, {4.0, 1.0, 3.0, 3.0}).AddAll(b).Text(),
         WorkerProblem::BadRequest},
        {"columns past n", 1,
         withHeader(SmallHeader(1)).Section(1, {0, 1, 3}, {1, 1, 2}, {4.0, 1.0, 3.0}).AddAll(b).Text(),
         WorkerProblem::BadRequest},
        {"bad row in rank 1's section", 2,
         withHeader(SmallHeader(2))
             .Section(0, {0, 1}, {1}, {4.0})
             .Section(1, {0, 2}, {0, 2}, {1.0, 3.0})
             .AddAll(b)
             .Text(),
         WorkerProblem::BadRequest},
        {"cut short in a section", 1, sound(1).Text().substr(0, sound(1).Text().size() - 5), WorkerProblem::BadRequest},
        {"right-hand side cut short", 1, sound(1).Add(5.0).Text(), WorkerProblem::BadRequest},
        {"ordering that repeats", 1,
         withHeader(ordered)
             .Section(0, {0, 1, 3}, {1, 1, 2}, {4.0, 1.0, 3.0})
             .AddAll(std::vector<std::int32_t>{2, 2})
             .AddAll(b)
             .Text(),
         WorkerProblem::BadRequest},
    };
    for (const Case& c : cases) {
        const WorkerAnswer answer = AskWorker(c.request, c.ranks);
        ASSERT_TRUE(answer.replied) << c.name;
        EXPECT_EQ(answer.outcome.problem, c.problem) << c.name;
        EXPECT_EQ(answer.mpirunStatus, 0) << c.name;
        if (c.problem == WorkerProblem::None) {
            EXPECT_TRUE(MumpsSolved(answer.outcome)) << c.name;
            EXPECT_NEAR(answer.x[0], 1.0, 1e-14) << c.name;
            EXPECT_NEAR(answer.x[1], 1.0, 1e-14) << c.name;
        }
    }
}

}  // namespace
