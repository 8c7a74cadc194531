/*
 * Tests the zevra-solve command-line tool at two levels. The option parser, exit statuses,
 * residual, progress line and ordering reader are called directly, mostly from tables of cases.
 * The tool itself is run through the shell by RunTool, which captures its exit status, standard
 * output and standard error by way of temporary files; ReportValue and JsonValue then pick numbers
 * out of the report. Numerical results are held against dense Cholesky solves or fill counts known
 * in closed form. Temporary names carry the process and the running test, and the tests remove
 * their files when they reach their end.
 */
#include "MatrixMarket.h"
#include "Residual.h"
#include "PhaseProgress.h"
#include "SolveOptions.h"
#include "SolveOrdering.h"
#include "SolveStatus.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Puts a program name at index 0, where a real argv has it, so the rows list just the arguments.
// The pointers are valid only during the call.
bool Parse(const std::vector<const char*>& arguments, SolveOptions& options, std::string& error)
{
    std::vector<const char*> argv = {"zevra-solve"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return ParseSolveOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(ZevraSolveOptions, AcceptedCommandLines)
{
    // The rows are initialized by position and leave off trailing fields that keep their defaults.
    // A new field therefore belongs at the end with a default, or the values of existing rows
    // would shift.
    struct Case {
        std::vector<const char*> arguments;
        std::string matrix, rhs, out;
        // A rhsCount of 0 means that --nrhs was not given, which differs from an explicit 1.
        int rhsCount, repeats;
        bool help;
        std::string ordering = "mmd";
        int refactors = 0;
        long long maxBytes = 64LL << 30;
        bool quiet = false, json = false, version = false;
    };
    // Help is accepted without a matrix and even with an unknown option after it, the same
    // '--bogus' that the next test has refused. --version needs no matrix either. Size suffixes
    // are binary: 3M is 3 * 2^20 and 2T is 2 * 2^40, while a bare 1000 is bytes.
    const Case cases[] = {
        {{"a.mtx"}, "a.mtx", "", "", 0, 1, false},
        {{"a.mtx", "--rhs", "b.mtx", "--out", "x.mtx"}, "a.mtx", "b.mtx", "x.mtx", 0, 1, false},
        {{"--nrhs", "8", "--repeat=5", "a.mtx"}, "a.mtx", "", "", 8, 5, false},
        {{"--rhs=b.mtx", "a.mtx", "--nrhs=3"}, "a.mtx", "b.mtx", "", 3, 1, false},
        {{"--help"}, "", "", "", 0, 1, true},
        {{"a.mtx", "-h", "--bogus"}, "a.mtx", "", "", 0, 1, true},
        {{"-", "--rhs", "b.mtx", "--quiet"}, "-", "b.mtx", "", 0, 1, false, "mmd", 0, 64LL << 30, true},
        {{"a.mtx", "--rhs=-", "--json"}, "a.mtx", "-", "", 0, 1, false, "mmd", 0, 64LL << 30, false, true},
        {{"a.mtx", "--ordering", "natural", "--refactor", "4"}, "a.mtx", "", "", 0, 1, false, "natural", 4},
        {{"a.mtx", "--ordering=p.txt", "--max-bytes", "3M"}, "a.mtx", "", "", 0, 1, false, "p.txt", 0, 3LL << 20},
        {{"a.mtx", "--max-bytes=1000"}, "a.mtx", "", "", 0, 1, false, "mmd", 0, 1000},
        {{"a.mtx", "--max-bytes=2T"}, "a.mtx", "", "", 0, 1, false, "mmd", 0, 2LL << 40},
        {{"--version"}, "", "", "", 0, 1, false, "mmd", 0, 64LL << 30, false, false, true},
    };
    for (const Case& c : cases) {
        SolveOptions options;
        std::string error;
        // Stops at the first refusal, since the fields of options mean nothing after one.
        ASSERT_TRUE(Parse(c.arguments, options, error)) << c.matrix << ": " << error;
        EXPECT_EQ(options.matrixPath, c.matrix);
        EXPECT_EQ(options.rhsPath, c.rhs);
        EXPECT_EQ(options.outPath, c.out);
        EXPECT_EQ(options.rhsCount, c.rhsCount);
        EXPECT_EQ(options.repeats, c.repeats);
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.ordering, c.ordering) << c.matrix;
        EXPECT_EQ(options.refactors, c.refactors) << c.matrix;
        EXPECT_EQ(options.maxBytes, c.maxBytes) << c.matrix;
        EXPECT_EQ(options.quiet, c.quiet) << c.matrix;
        EXPECT_EQ(options.json, c.json) << c.matrix;
        EXPECT_EQ(options.version, c.version) << c.matrix;
    }
}

// The parser's message is compared whole, without the program name and the hint at --help that the
// tool adds around it when it prints.
TEST(ZevraSolveOptions, RefusedCommandLinesSayWhy)
{
    struct Case {
        std::vector<const char*> arguments;
        const char* error;
    };
    // The numbers fail in different ways: '3x' has trailing text, 99999999999 is beyond a 32-bit
    // int, and 9000000T has a number that fits but a product of about 9.9e18, past the largest
    // long long of about 9.2e18. Conflicts between options are refused as well, such as two
    // readers of standard input or a solution mixed into the report.
    const Case cases[] = {
        {{}, "no matrix file given"},
        {{"a.mtx", "b.mtx"}, "more than one matrix file: 'a.mtx' and 'b.mtx'"},
        {{"a.mtx", "--bogus"}, "unknown option '--bogus'"},
        {{"a.mtx", "-x"}, "unknown option '-x'"},
        {{"a.mtx", "--rhs"}, "option --rhs needs a value"},
        {{"a.mtx", "--out="}, "option --out needs a file name"},
        {{"a.mtx", "--rhs", "b", "--rhs", "c"}, "option --rhs given twice"},
        {{"a.mtx", "--nrhs", "0"}, "option --nrhs needs a positive integer, not '0'"},
        {{"a.mtx", "--nrhs", "-2"}, "option --nrhs needs a positive integer, not '-2'"},
        {{"a.mtx", "--repeat", "3x"}, "option --repeat needs a positive integer, not '3x'"},
        {{"a.mtx", "--repeat", "99999999999"}, "option --repeat needs a positive integer, not '99999999999'"},
        {{"a.mtx", "--repeat=2", "--repeat=2"}, "option --repeat given twice"},
        {{"a.mtx", "--quiet", "--quiet"}, "option --quiet given twice"},
        {{"a.mtx", "--quiet=yes"}, "option --quiet takes no value"},
        {{"a.mtx", "--quiet", "--json"}, "options --quiet and --json exclude each other"},
        {{"-", "--rhs", "-"}, "standard input can hold the matrix or the right-hand sides, not both"},
        {{"a.mtx", "--out", "-"}, "option --out - writes the solution to standard output, which holds the report: add --quiet"},
        {{"a.mtx", "--inverse-diagonal", "-"},
         "option --inverse-diagonal needs a file name: standard output holds the report"},
        {{"a.mtx", "--inverse-diagonal"}, "option --inverse-diagonal needs a value"},
        {{"a.mtx", "--inverse-diagonal", "d.mtx", "--engine", "mumps"},
         "--inverse-diagonal needs the library's factor, not --engine mumps"},
        {{"a.mtx", "--inverse-diagonal=d", "--inverse-diagonal=e"}, "option --inverse-diagonal given twice"},
        {{"a.mtx", "--ordering", "-"}, "option --ordering needs a method or a file name, not standard input"},
        {{"a.mtx", "--ordering="}, "option --ordering needs a method or a file name"},
        {{"a.mtx", "--refactor", "0"}, "option --refactor needs a positive integer, not '0'"},
        {{"a.mtx", "--max-bytes", "12X"}, "option --max-bytes needs a positive number of bytes, not '12X'"},
        {{"a.mtx", "--max-bytes", "0"}, "option --max-bytes needs a positive number of bytes, not '0'"},
        {{"a.mtx", "--max-bytes", "9000000T"}, "option --max-bytes needs a positive number of bytes, not '9000000T'"},
    };
    for (const Case& c : cases) {
        SolveOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.arguments, options, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// --engine mumps orders with MUMPS unless told otherwise, on one rank
// unless told; what only it takes is refused without it.
TEST(ZevraSolveOptions, EngineMumpsAndWhatOnlyItTakes)
{
    struct Accepted {
        std::vector<const char*> arguments;
        std::string engine, ordering, mpirunOptions;
        int ranks;
    };
    // The default ordering depends on the engine: mmd for zevra, mumps for mumps. An ordering
    // given explicitly wins, as p.txt does in the last row. The words for mpirun are kept as one
    // string here, not split.
    const Accepted accepted[] = {
        {{"a.mtx"}, "zevra", "mmd", "", 1},
        {{"a.mtx", "--engine", "zevra", "--ordering", "nd"}, "zevra", "nd", "", 1},
        {{"a.mtx", "--engine", "mumps"}, "mumps", "mumps", "", 1},
        {{"a.mtx", "--engine=mumps", "--ranks", "4", "--ordering", "mumps"}, "mumps", "mumps", "", 4},
        {{"--engine", "mumps", "a.mtx", "--ordering", "p.txt", "--mpirun-options", "--oversubscribe -x A"}, "mumps",
         "p.txt", "--oversubscribe -x A", 1},
    };
    for (const Accepted& c : accepted) {
        SolveOptions options;
        std::string error;
        ASSERT_TRUE(Parse(c.arguments, options, error)) << error;
        EXPECT_EQ(options.engine, c.engine);
        EXPECT_EQ(options.ordering, c.ordering);
        EXPECT_EQ(options.mpirunOptions, c.mpirunOptions);
        EXPECT_EQ(options.ranks, c.ranks);
    }
    struct Refused {
        std::vector<const char*> arguments;
        const char* error;
    };
    // An empty value and an unknown one have different messages, and --ranks, --mpirun-options and
    // --ordering mumps are refused unless the mumps engine is chosen.
    const Refused refused[] = {
        {{"a.mtx", "--engine", "petsc"}, "option --engine takes zevra or mumps, not 'petsc'"},
        {{"a.mtx", "--engine="}, "option --engine needs zevra or mumps"},
        {{"a.mtx", "--ranks", "4"}, "option --ranks needs --engine mumps"},
        {{"a.mtx", "--mpirun-options", "--oversubscribe"}, "option --mpirun-options needs --engine mumps"},
        {{"a.mtx", "--engine", "mumps", "--mpirun-options="}, "option --mpirun-options needs words for mpirun"},
        {{"a.mtx", "--ordering", "mumps"}, "--ordering mumps needs --engine mumps"},
        {{"a.mtx", "--engine", "mumps", "--ranks", "0"}, "option --ranks needs a positive integer, not '0'"},
    };
    for (const Refused& c : refused) {
        SolveOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.arguments, options, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(ZevraSolveStatus, EveryLibraryResultHasItsWordsAndItsOwnExitStatus)
{
    struct Case {
        int result;
        const char* words;
        SolveExit exit;
    };
    // The last row is a result outside the small set of codes; as an int it is negative, yet it
    // must not be taken for the -1 of an internal failure.
    const Case cases[] = {
        {1, "matrix is not positive definite", SolveExit::NotPositiveDefinite},
        {2, "out of memory", SolveExit::LibraryOutOfMemory},
        {3, "invalid arguments", SolveExit::InvalidArguments},
        {-1, "internal failure", SolveExit::InternalFailure},
        {static_cast<int>(0x80004005u), "the solver object has no memory manager", SolveExit::OtherResult},
    };
    // Collects exit statuses to prove them distinct: 5 from library results, 4 from reading
    // problems and 1 for usage make 10, and a set smaller than that would mean that two share a
    // number. Running out of memory while reading and in the library therefore have to differ.
    std::set<int> statuses;
    for (const Case& c : cases) {
        EXPECT_STREQ(ResultCodeInWords(c.result), c.words);
        EXPECT_EQ(ExitForResult(c.result), c.exit) << c.words;
        statuses.insert(static_cast<int>(c.exit));
    }
    for (MatrixMarketProblem problem : {MatrixMarketProblem::Unreadable, MatrixMarketProblem::Malformed,
                                        MatrixMarketProblem::Unsuitable, MatrixMarketProblem::OutOfMemory}) {
        statuses.insert(static_cast<int>(ExitForProblem(problem)));
    }
    statuses.insert(static_cast<int>(SolveExit::Usage));
    EXPECT_EQ(statuses.size(), 10u);
    // Status 0 is kept for success, so no failure may map to it.
    EXPECT_EQ(statuses.count(0), 0u);
}

// Copies the compressed columns as they are; the fields that describe how a file was read keep
// their defaults.
MatrixMarketMatrix FromUpper(const UpperMatrix& u)
{
    MatrixMarketMatrix m;
    m.n = u.n;
    m.colptr = u.colptr;
    m.rowind = u.rowind;
    m.values = u.values;
    return m;
}

// The tool has its own arithmetic for checking a solution, so it is compared here with a separate
// implementation. x and b are unrelated random vectors: the residual is large, and agreement means
// more than two values near zero.
TEST(ZevraSolveResidual, AgreesWithTheTestSupportReference)
{
    const std::uint32_t seed = 20261222;
    const UpperMatrix u = RandomSpd(60, 0.1, seed);
    const MatrixMarketMatrix m = FromUpper(u);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> x(u.n);
    std::vector<double> b(u.n);
    for (int i = 0; i < u.n; ++i) {
        x[i] = unit(random);
        b[i] = unit(random);
    }
    const std::vector<double> expected = Multiply(u, x);
    std::vector<double> y(u.n);
    MultiplySymmetric(m, x.data(), y.data());
    for (int i = 0; i < u.n; ++i) {
        EXPECT_NEAR(y[i], expected[i], 1e-13) << "seed " << seed << ", row " << i;
    }
    // Only one triangle is stored, so an off-diagonal entry counts in the row sums of both its row
    // and its column. The dense matrix has both halves written out, which makes its largest row
    // sum a direct reference.
    const DenseMatrix dense = DenseFromUpper(u);
    double norm = 0.0;
    for (int i = 0; i < u.n; ++i) {
        double rowSum = 0.0;
        for (int j = 0; j < u.n; ++j) {
            rowSum += std::fabs(dense(i, j));
        }
        norm = std::fmax(norm, rowSum);
    }
    EXPECT_NEAR(InfinityNorm(m), norm, 1e-12 * norm) << "seed " << seed;
    // Two functions of one name: the call with four arguments takes a norm computed beforehand,
    // the one with three is the reference from the test support.
    EXPECT_NEAR(RelativeResidual(m, InfinityNorm(m), x.data(), b.data()), ::RelativeResidual(u, x, b), 1e-15)
        << "seed " << seed;
    // std::fmax returns the other argument when one is a NaN, so a maximum built on it alone would
    // hide a broken solution. One NaN in x has to show in both measures.
    std::vector<double> poisoned = x;
    poisoned[7] = std::nan("");
    EXPECT_TRUE(std::isnan(RelativeResidual(m, InfinityNorm(m), poisoned.data(), b.data())));
    EXPECT_TRUE(std::isnan(MaxErrorAgainstOnes(poisoned.data(), u.n)));
}

// The tool itself, run as a user runs it.
struct ToolRun {
    // Stays -1 unless the command ended normally, a value no real exit status has.
    int exit = -1;
    std::string out;
    std::string err;
};

// A missing file gives an empty string, as an empty one does.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file of this test process alone: tests run in parallel, from several
// build folders at once.
std::string TempPath(const std::string& name)
{
    // Needs a running test, since current_test_info() is null outside one. Two calls with the same
    // name in one test give the same path.
    return ::testing::TempDir() + "zevra-solve-test-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + name;
}

std::string WriteTemp(const std::string& name, const std::string& text)
{
    const std::string path = TempPath(name);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is handed to the tool.
    std::ofstream(path) << text;
    return path;
}

// Runs the tool with `arguments`, its standard input the output of the
// shell command `input` when one is given.
ToolRun RunTool(const std::string& arguments, const std::string& input = "")
{
    // Both names are the same for every run within a test, so runs must follow one another; each
    // reads its output and removes the files before returning.
    const std::string out = TempPath("stdout.txt");
    const std::string err = TempPath("stderr.txt");
    // With input "cat f" and arguments "-" this gives "(cat f) | zevra-solve - >out 2>err". The
    // shell splits the arguments, so a caller must quote a path with unusual characters itself.
    // The status of a pipeline is that of its last command, the tool, whatever becomes of the
    // command that feeds it.
    const std::string command = (input.empty() ? "" : "(" + input + ") | ") + ZEVRA_SOLVE_TOOL + " " + arguments +
                                " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(out);
    run.err = Slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

std::string Data(const char* name) { return std::string(ZEVRA_TEST_DATA) + "/" + name; }

// The number after `key` at the start of a report line.
double ReportValue(const std::string& report, const std::string& key)
{
    // The newline ties the key to the start of a line, so callers put "\n" before the output to
    // make its first line findable. The blank at the end of a key keeps "n " from matching
    // "nnz(A)".
    const std::size_t at = report.find("\n" + key);
    if (at == std::string::npos) {
        // Comparisons with a NaN are false, so a missing line fails the caller's check instead of
        // passing as 0.
        return std::nan("");
    }
    // Skips the newline and the key; strtod passes over the blanks that align the column.
    return std::strtod(report.c_str() + at + 1 + key.size(), nullptr);
}

TEST(ZevraSolveTool, ReportsOnTheBundledMatrices)
{
    struct Case {
        const char* file;
        int n;
        int storedNonzeros;
        const char* kind;
    };
    // For jagmesh7 the expected count is 1138 diagonal entries plus 3156 off the diagonal: the
    // file gives a pattern, and the Laplacian plus identity supplies the diagonal.
    const Case cases[] = {
        {"bcsstk01.mtx", 48, 224, "(real symmetric)"},
        {"494_bus.mtx", 494, 1080, "(real symmetric)"},
        {"jagmesh7.mtx", 1138, 1138 + 3156, "(pattern symmetric, solved as graph Laplacian + identity)"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(Data(c.file) + " --repeat 2");
        ASSERT_EQ(run.exit, 0) << c.file << "\n" << run.err;
        EXPECT_EQ(run.err, "") << c.file;
        const std::string report = "\n" + run.out;
        EXPECT_NE(report.find(c.kind), std::string::npos) << report;
        EXPECT_EQ(ReportValue(report, "n "), c.n) << report;
        EXPECT_EQ(ReportValue(report, "nnz(A) "), c.storedNonzeros) << report;
        // L has at least the pattern of A's triangle, and elimination can only add fill to it.
        EXPECT_GE(ReportValue(report, "nnz(L) "), c.storedNonzeros) << report;
        EXPECT_GT(ReportValue(report, "subscripts "), 0.0) << report;
        EXPECT_GT(ReportValue(report, "factor bytes "), 0.0) << report;
        EXPECT_NE(report.find("\nordering          mmd\n"), std::string::npos) << report;
        EXPECT_GT(ReportValue(report, "operations "), ReportValue(report, "nnz(L) ")) << report;
        EXPECT_NE(report.find("time Analyze"), std::string::npos) << report;
        EXPECT_NE(report.find("time Refactorize"), std::string::npos) << report;
        EXPECT_NE(report.find("(best of 2)"), std::string::npos) << report;
        // The residual measures how well the computed x satisfies the system and stays near
        // rounding level. The error against the known solution grows with the condition of the
        // matrix, hence its much looser bound.
        EXPECT_LT(ReportValue(report, "residual "), 1e-14) << report;
        EXPECT_LT(ReportValue(report, "error "), 1e-6) << report;
    }
}

// Each failure has to leave one exact line on standard error and its own status. Most are found
// before any output, but those marked analysed come later, when the structure part of the report
// is already out.
TEST(ZevraSolveTool, FailuresPrintOneLineAndADistinctStatus)
{
    const std::string malformed =
        WriteTemp("malformed.mtx", "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 x\n2 2 1\n");
    const std::string noDiagonal =
        WriteTemp("nodiagonal.mtx", "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1\n2 1 1\n");
    // The matrix with rows (1, 2) and (2, 1): after eliminating column 1 the second pivot is 1 - 2
    // * 2 = -3. The diagonal is positive, so reading accepts it and only the numeric phase can
    // refuse it.
    const std::string indefinite =
        WriteTemp("indefinite.mtx", "%%MatrixMarket matrix coordinate real symmetric\n2 2 3\n1 1 1\n2 1 2\n2 2 1\n");
    const std::string zeroDiagonal =
        WriteTemp("zerodiagonal.mtx", "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1\n2 2 0\n");
    const std::string threeRows = WriteTemp("b3.mtx", "%%MatrixMarket matrix array real general\n3 1\n1\n2\n3\n");
    const std::string threeColumns =
        WriteTemp("b23.mtx", "%%MatrixMarket matrix array real general\n2 3\n1\n2\n3\n4\n5\n6\n");
    // Names unknown 1 twice, which has the right length for order 2 but is no permutation.
    const std::string repeating = WriteTemp("perm.txt", "1 1\n");
    // One token of a megabyte: refused once 4096 bytes of it are read.
    const std::string longToken = WriteTemp("long.mtx", "%%MatrixMarket matrix coordinate real symmetric\n1 1 1\n" +
                                                            std::string(1 << 20, '1') + " 1 1\n");
    struct Case {
        std::string arguments;
        SolveExit exit;
        std::string message;  // the whole line on stderr after "zevra-solve: "
        bool analysed = false;  // the structure part of the report is out before the failure
    };
    // The rows cover the path from the command line through reading to factorizing and writing.
    // Outputs are compared as files, not as strings: x.mtx and ./x.mtx count as the same.
    // /dev/zero has no line end, so it must be refused at its first byte rather than read on.
    const Case cases[] = {
        {"", SolveExit::Usage, "no matrix file given (see zevra-solve --help)"},
        {"a.mtx --nrhs 0", SolveExit::Usage, "option --nrhs needs a positive integer, not '0' (see zevra-solve --help)"},
        {"/nonexistent/a.mtx", SolveExit::Unreadable, "/nonexistent/a.mtx: cannot open: No such file or directory"},
        {malformed, SolveExit::Malformed, malformed + ":3: expected a finite real value, found 'x'"},
        {noDiagonal, SolveExit::NotPositiveDefinite,
         noDiagonal + ": there is no diagonal entry (2, 2), so the matrix cannot be positive definite"},
        {zeroDiagonal, SolveExit::NotPositiveDefinite,
         zeroDiagonal + ":4: the diagonal entry (2, 2) is zero, so the matrix is not positive definite"},
        {indefinite, SolveExit::NotPositiveDefinite,
         "Refactorize: matrix is not positive definite (result 1): the pivot of column 2 is not positive", true},
        {indefinite + " --ordering natural", SolveExit::NotPositiveDefinite,
         "Refactorize: matrix is not positive definite (result 1): the pivot of column 2 is not positive", true},
        {indefinite + " --rhs " + threeRows, SolveExit::Unsuitable,
         threeRows + ":2: the array is 3 x 1; expected 2 rows, the order of the matrix"},
        {Data("bcsstk01.mtx") + " --rhs " + Data("bcsstk01.mtx"), SolveExit::Unsuitable,
         Data("bcsstk01.mtx") + ":1: the symmetry is 'symmetric'; a right-hand side needs 'general'"},
        {indefinite + " --rhs " + threeColumns + " --nrhs 2", SolveExit::Unsuitable,
         threeColumns + ": the array has 3 columns; expected 1 or 2"},
        {indefinite + " --ordering " + repeating, SolveExit::Unsuitable,
         repeating + ": entry 2 of the ordering repeats unknown 1"},
        {Data("bcsstk01.mtx") + " --out /nonexistent/x.mtx", SolveExit::Unreadable,
         "/nonexistent/x.mtx: cannot create: No such file or directory", true},
        {Data("bcsstk01.mtx") + " --out " + Data("bcsstk01.mtx"), SolveExit::Usage,
         "--out " + Data("bcsstk01.mtx") + " would overwrite the matrix file " + Data("bcsstk01.mtx")},
        {Data("bcsstk01.mtx") + " --inverse-diagonal " + Data("bcsstk01.mtx"), SolveExit::Usage,
         "--inverse-diagonal " + Data("bcsstk01.mtx") + " would overwrite the matrix file " + Data("bcsstk01.mtx")},
        {Data("bcsstk01.mtx") + " --out x.mtx --inverse-diagonal ./x.mtx", SolveExit::Usage,
         "--out and --inverse-diagonal name the same file x.mtx"},
        {Data("bcsstk01.mtx") + " --inverse-diagonal /nonexistent/d.mtx", SolveExit::Unreadable,
         "/nonexistent/d.mtx: cannot create: No such file or directory", true},
        {"/dev/zero", SolveExit::Malformed, "/dev/zero:1: expected the banner '%%MatrixMarket', found a NUL byte"},
        {Data("bcsstk01.mtx") + " --ordering mdm", SolveExit::Usage,
         "--ordering mdm is neither mmd, natural, nd, auto, metis nor mumps, nor a readable file (No such file or directory)"},
        {Data("bcsstk01.mtx") + " --ordering " + Data("bcsstk01.mtx"), SolveExit::Unsuitable,
         Data("bcsstk01.mtx") + ":1: the file holds a Matrix Market coordinate symmetric matrix, not an ordering (a "
                                "'general' array of n rows and 1 column, or a plain list of n integers)"},
        {longToken, SolveExit::Malformed,
         longToken + ":3: expected a row index between 1 and 1, found a token of more than 4096 characters, '" +
             std::string(40, '1') + "...'"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.exit, static_cast<int>(c.exit)) << c.arguments << "\n" << run.err;
        // Equality with the whole of standard error also rules out a second line.
        EXPECT_EQ(run.err, "zevra-solve: " + c.message + "\n") << c.arguments;
        if (c.analysed) {
            // rfind with position 0 asks whether the text starts with the prefix, without
            // searching the rest.
            EXPECT_EQ(run.out.rfind("matrix ", 0), 0u) << c.arguments << "\n" << run.out;
            EXPECT_NE(run.out.find("\noperations "), std::string::npos) << c.arguments << "\n" << run.out;
            // Structure figures are out, but no timings: the failure came before that part of the
            // report.
            EXPECT_EQ(run.out.find("\ntime"), std::string::npos) << c.arguments << "\n" << run.out;
        } else {
            EXPECT_EQ(run.out, "") << c.arguments;
        }
    }
    for (const std::string& path :
         {malformed, noDiagonal, zeroDiagonal, indefinite, threeRows, threeColumns, repeating, longToken}) {
        std::remove(path.c_str());
    }
}

TEST(ZevraSolveTool, HelpNamesEveryExitStatus)
{
    const ToolRun run = RunTool("--help");
    EXPECT_EQ(run.exit, 0);
    // The padding is part of the match, so the status numbers must stay right-aligned in their
    // column. The usage line and five of the statuses are looked for.
    for (const char* line : {"usage: zevra-solve MATRIX.mtx", "   0  solved", "  10  the matrix is not positive definite",
                             "  11  library result 2: out of memory", "  12  library result 3: invalid arguments",
                             "  13  library result -1: internal failure"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
    }
}

TEST(ZevraSolveTool, WrittenSolutionsMatchADenseCholeskySolve)
{
    // bcsstk01 with three random right-hand sides, solved by MultiSolve; then
    // the first of them alone (one column standing for all three).
    MatrixMarketMatrix a;
    ASSERT_TRUE(ReadMatrixMarketMatrix(Data("bcsstk01.mtx"), a).Ok());
    // The same arrays in the type of the dense helpers, so the reference is factorized from
    // exactly what the tool reads.
    const UpperMatrix upper{a.n, a.colptr, a.rowind, a.values};
    DenseMatrix lower;
    ASSERT_TRUE(DenseCholesky(DenseFromUpper(upper), lower));

    const std::uint32_t seed = 5;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    DenseColumns b;
    b.rows = a.n;
    b.columns = 3;
    for (int i = 0; i < a.n * 3; ++i) {
        b.values.push_back(unit(random));
    }
    // Columns are stored one after another, so cutting the values to a.n leaves the first column
    // intact.
    DenseColumns first = b;
    first.columns = 1;
    first.values.resize(a.n);
    const std::string threePath = TempPath("b-three.mtx");
    const std::string onePath = TempPath("b-one.mtx");
    ASSERT_TRUE(WriteMatrixMarketArray(threePath, b).Ok());
    ASSERT_TRUE(WriteMatrixMarketArray(onePath, first).Ok());

    struct Case {
        std::string arguments;
        // True where one column in the file is to serve for all three right-hand sides, so each
        // solution is compared with that of column 0.
        bool replicated;
    };
    const std::string out = TempPath("x.mtx");
    for (const Case& c : {Case{"--rhs " + threePath, false}, Case{"--rhs " + onePath + " --nrhs 3", true}}) {
        const ToolRun run = RunTool(Data("bcsstk01.mtx") + " " + c.arguments + " --out " + out);
        ASSERT_EQ(run.exit, 0) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.out.find("time MultiSolve"), std::string::npos) << run.out;
        // The error line needs a known solution, which exists when the tool makes its own
        // right-hand side from x = 1 but not for one read from a file.
        EXPECT_EQ(run.out.find("\nerror"), std::string::npos) << "no x = 1 to compare with\n" << run.out;
        DenseColumns x;
        ASSERT_TRUE(ReadMatrixMarketArray(out, x).Ok());
        ASSERT_EQ(x.rows, a.n);
        ASSERT_EQ(x.columns, 3);
        for (int k = 0; k < 3; ++k) {
            const double* column = c.replicated ? first.Column(0) : b.Column(k);
            const std::vector<double> expected = DenseSolve(lower, std::vector<double>(column, column + a.n));
            // The tolerance is relative to the largest entry of the column, because single entries
            // can be near zero and would make a bound per entry meaningless.
            double largest = 0.0;
            for (double v : expected) {
                largest = std::fmax(largest, std::fabs(v));
            }
            for (int i = 0; i < a.n; ++i) {
                EXPECT_NEAR(x.Column(k)[i], expected[i], 1e-9 * largest)
                    << c.arguments << ", seed " << seed << ", column " << k << ", row " << i;
            }
        }
    }
    for (const std::string& path : {threePath, onePath, out}) {
        std::remove(path.c_str());
    }
}


// --inverse-diagonal writes diag(A^-1) in the file's numbering, whatever the
// ordering, and the report names the file.
TEST(ZevraSolveTool, InverseDiagonalIsWrittenAsAnArray)
{
    UpperMatrix a;
    {
        MatrixMarketMatrix m;
        ASSERT_TRUE(ReadMatrixMarketMatrix(Data("494_bus.mtx"), m).Ok());
        a = UpperMatrix{m.n, m.colptr, m.rowind, m.values};
    }
    DenseMatrix lower;
    ASSERT_TRUE(DenseCholesky(DenseFromUpper(a), lower));
    std::vector<double> expected(a.n);
    double largest = 0.0;
    // Entry i of diag(A^-1) is component i of the solution of A z = e_i, so there is one dense
    // solve per unknown and the rest of z is dropped.
    for (int i = 0; i < a.n; ++i) {
        std::vector<double> unit(a.n, 0.0);
        unit[i] = 1.0;
        expected[i] = DenseSolve(lower, unit)[i];
        largest = std::fmax(largest, std::fabs(expected[i]));
    }
    const std::string path = TempPath("d.mtx");
    // Nested dissection numbers the unknowns differently from the default, so a diagonal written
    // in the factor's order would fail in that run. The JSON run changes just the report, not the
    // file.
    for (const char* options : {"", " --ordering nd", " --json"}) {
        const ToolRun run = RunTool(Data("494_bus.mtx") + " --inverse-diagonal " + path + options);
        ASSERT_EQ(run.exit, 0) << options << "\n" << run.err;
        const std::string named = std::string(options) == " --json" ? "\"inverse_diagonal\": \"" + path + "\""
                                                                     : "diag(A^-1)        written to " + path;
        EXPECT_NE(run.out.find(named), std::string::npos) << run.out;
        DenseColumns d;
        ASSERT_TRUE(ReadMatrixMarketArray(path, d).Ok());
        ASSERT_EQ(d.rows, a.n);
        ASSERT_EQ(d.columns, 1);
        for (int i = 0; i < a.n; ++i) {
            EXPECT_NEAR(d.values[i], expected[i], 1e-12 * largest) << options << ", row " << i;
        }
    }
    std::remove(path.c_str());
}

TEST(ZevraSolveProgress, APhaseLongerThanTheDelayShowsOneLineClosedWithItsTime)
{
    struct Case {
        double delay;
        bool shown;
    };
    // A delay of 0 has passed at the first call; one of 3600 seconds is not reached, so nothing
    // may be printed, not even the closing line.
    for (const Case c : {Case{0.0, true}, Case{3600.0, false}}) {
        std::FILE* sink = std::tmpfile();
        ASSERT_NE(sink, nullptr);
        {
            // The braces end the object's life before the sink is read, since the closing line
            // with the time comes when it is destroyed.
            PhaseProgress progress(sink, "reading a.mtx", c.delay);
            progress.BytesRead(512, 1024);
            progress.BytesRead(1024, 1024);
        }
        std::rewind(sink);
        char buffer[4096] = {};
        const std::string shown(buffer, std::fread(buffer, 1, sizeof buffer - 1, sink));
        std::fclose(sink);
        if (c.shown) {
            // The line starts with a carriage return, so an update overwrites the one before it on
            // a terminal. The single newline comes at the very end, with the closing text.
            EXPECT_EQ(shown.find("\rreading a.mtx"), 0u) << shown;
            const std::size_t closing = shown.find("\rreading a.mtx: done in ");
            ASSERT_NE(closing, std::string::npos) << shown;
            EXPECT_NE(shown.find(" s", closing), std::string::npos) << shown;
            EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
            EXPECT_EQ(shown.back(), '\n') << shown;
        } else {
            EXPECT_EQ(shown, "");
        }
    }
}

TEST(ZevraSolveOrdering, FilesHoldPermutationsAsArraysOrPlainLists)
{
    struct Case {
        const char* what;
        const char* text;
        std::vector<int> ordering;  // empty: refused with `description`
        const char* description;
    };
    // All texts are read as orderings of 3 unknowns. Values in a real array pass if they are
    // whole, as 2.0 and 3e0 do, while a plain list takes integers alone. Problems with the form of
    // the text name a line, as p:1 does; those with the ordering as a whole name the entry or the
    // length.
    const Case cases[] = {
        {"plain list", "3 1\n% a comment\n2\n", {3, 1, 2}, ""},
        {"array", "%%MatrixMarket matrix array integer general\n3 1\n2\n3\n1\n", {2, 3, 1}, ""},
        {"real array", "%%MatrixMarket matrix array real general\n3 1\n2.0\n3e0\n1\n", {2, 3, 1}, ""},
        {"repeated unknown", "1 2 1\n", {}, "p: entry 3 of the ordering repeats unknown 1"},
        {"outside", "1 2 4\n", {}, "p: entry 3 of the ordering is not an unknown between 1 and 3"},
        {"fraction", "%%MatrixMarket matrix array real general\n3 1\n1\n2.5\n3\n", {},
         "p: entry 2 of the ordering, 2.5, is not an integer: an ordering lists unknowns by number"},
        {"a fraction in a plain list", "1 2.5 3\n", {}, "p:1: expected an unknown's number (an integer), found '2.5'"},
        {"a symmetric matrix", "%%MatrixMarket matrix coordinate real symmetric\n3 3 3\n1 1 1\n2 2 1\n3 3 1\n", {},
         "p:1: the file holds a Matrix Market coordinate symmetric matrix, not an ordering (a 'general' array of "
         "n rows and 1 column, or a plain list of n integers)"},
        {"a symmetric array", "%%MatrixMarket matrix array real symmetric\n3 3\n1\n0\n0\n1\n0\n1\n", {},
         "p:1: the file holds a Matrix Market array symmetric matrix, not an ordering (a 'general' array of "
         "n rows and 1 column, or a plain list of n integers)"},
        {"too short", "1 2\n", {}, "p: the ordering has 2 entries; expected 3 entries, one for every unknown"},
        {"not a number", "1 2 x\n", {}, "p:1: expected an unknown's number (an integer), found 'x'"},
        {"two columns", "%%MatrixMarket matrix array integer general\n3 2\n1\n2\n3\n1\n2\n3\n", {},
         "p:2: the array is 3 x 2; expected 1 column"},
        {"wrong rows", "%%MatrixMarket matrix array integer general\n2 1\n1\n2\n", {},
         "p:2: the array is 2 x 1; expected 3 rows, the order of the matrix"},
    };
    for (const Case& c : cases) {
        std::vector<int> ordering;
        const MatrixMarketStatus status = ParseOrdering(c.text, 3, ordering);
        if (c.ordering.empty()) {
            EXPECT_EQ(status.Describe("p"), c.description) << c.what;
        } else {
            EXPECT_TRUE(status.Ok()) << c.what << ": " << status.Describe("p");
        }
        // Checked for refused texts too: the result must be empty then, not hold the entries read
        // before the problem.
        EXPECT_EQ(ordering, c.ordering) << c.what;
    }
}

TEST(ZevraSolveOrdering, GraphHasBothTrianglesWithoutTheDiagonal)
{
    // The path 1 - 2 - 3 and the edge 1 - 3.
    MatrixMarketMatrix a;
    ASSERT_TRUE(ParseMatrixMarketMatrix("%%MatrixMarket matrix coordinate pattern symmetric\n3 3 3\n2 1\n3 2\n3 1\n", a)
                    .Ok());
    // The graph is zero-based, unlike the file: node 0 has neighbours 1 and 2 at positions 0 and
    // 1, and start holds one more element than there are nodes. Each edge appears twice, once from
    // either end, and the diagonal the reader adds to a pattern matrix must be left out.
    const AdjacencyGraph graph = GraphOf(a);
    EXPECT_EQ(graph.start, (std::vector<int>{0, 2, 4, 6}));
    EXPECT_EQ(graph.neighbours, (std::vector<int>{1, 2, 0, 2, 0, 1}));
}

TEST(ZevraSolveTool, StandardInputCarriesTheMatrixOrTheRightHandSide)
{
    const ToolRun fromFile = RunTool(Data("bcsstk01.mtx"));
    const ToolRun matrix = RunTool("-", "cat " + Data("bcsstk01.mtx"));
    ASSERT_EQ(matrix.exit, 0) << matrix.err;
    EXPECT_NE(matrix.out.find("matrix            standard input (real symmetric)"), std::string::npos) << matrix.out;
    // The same matrix by another way in must give the same factor size.
    EXPECT_EQ(ReportValue("\n" + matrix.out, "nnz(L) "), ReportValue("\n" + fromFile.out, "nnz(L) "));
    EXPECT_LT(ReportValue("\n" + matrix.out, "residual "), 1e-14) << matrix.out;
    // The shell's printf turns each pair of percent signs into one, so four are written for the
    // two of the banner. The right-hand side is zero but for 1.5 in row 3, which covers the
    // coordinate form as well.
    const ToolRun rhs = RunTool(Data("bcsstk01.mtx") + " --rhs -",
                                "printf '%%%%MatrixMarket matrix coordinate real general\\n48 1 1\\n3 1 1.5\\n'");
    ASSERT_EQ(rhs.exit, 0) << rhs.err;
    EXPECT_NE(rhs.out.find("right-hand sides  1, standard input"), std::string::npos) << rhs.out;
    EXPECT_LT(ReportValue("\n" + rhs.out, "residual "), 1e-14) << rhs.out;
}

TEST(ZevraSolveTool, InputThatNeverEndsStopsAtTheLimitOfBytes)
{
    // echo does not expand percent signs, so two are enough here. After the banner, yes repeats
    // comment lines without end; once the tool stops reading and exits, the pipe closes and ends
    // yes too. Without the limit this run would not finish.
    const ToolRun run = RunTool("- --max-bytes 1M", "echo '%%MatrixMarket matrix coordinate real symmetric'; yes %");
    EXPECT_EQ(run.exit, static_cast<int>(SolveExit::Unsuitable)) << run.err;
    EXPECT_EQ(run.err, "zevra-solve: standard input: the input is longer than 1 MiB, the most that is read (see "
                       "--max-bytes)\n");
    EXPECT_EQ(run.out, "");
}

// A zevra-solve built without MUMPS says so and refuses --engine mumps
// before it reads anything; with it, --version says so too (the engine
// itself is checked by MumpsEngineTest).
TEST(ZevraSolveTool, EngineMumpsIsRefusedWhereItWasNotBuilt)
{
    const ToolRun version = RunTool("--version");
    if (version.out.find("--engine mumps with MUMPS over MPI") != std::string::npos) {
        GTEST_SKIP() << "built with MUMPS";
    }
    // The matrix does not exist, so a Usage status instead of Unreadable shows that the engine was
    // refused before the file was opened.
    const ToolRun run = RunTool("/no/such/file.mtx --engine mumps");
    EXPECT_EQ(run.exit, static_cast<int>(SolveExit::Usage));
    EXPECT_EQ(run.err, "zevra-solve: --engine mumps: this zevra-solve was built without MUMPS and MPI "
                       "(libmumps-dev, libopenmpi-dev, openmpi-bin)\n");
}

TEST(ZevraSolveTool, QuietPrintsNothingAndVersionNamesTheLibrary)
{
    const ToolRun quiet = RunTool(Data("bcsstk01.mtx") + " --quiet");
    EXPECT_EQ(quiet.exit, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    const ToolRun version = RunTool("--version");
    EXPECT_EQ(version.exit, 0);
    // Only the beginning is fixed, as what follows METIS differs with how the tool was built; the
    // next check accepts either wording.
    EXPECT_EQ(version.out.rfind("zevra-solve 1.0.0 (ZEVRASparseSolver 1.0.0; METIS ", 0), 0u) << version.out;
    EXPECT_TRUE(version.out.find("METIS linked: --ordering metis") != std::string::npos ||
                version.out.find("METIS not linked") != std::string::npos)
        << version.out;
}

// The number after "key": in a JSON object on one line.
double JsonValue(const std::string& json, const std::string& key)
{
    // The pattern is the key with two quotes, a colon and a blank, hence the 4 added to its length
    // below. A missing key gives NaN, as in ReportValue.
    const std::size_t at = json.find("\"" + key + "\": ");
    if (at == std::string::npos) {
        return std::nan("");
    }
    return std::strtod(json.c_str() + at + key.size() + 4, nullptr);
}

TEST(ZevraSolveTool, JsonReportHoldsTheFieldsOfTheTextReport)
{
    const ToolRun text = RunTool(Data("bcsstk01.mtx") + " --refactor 2");
    const ToolRun json = RunTool(Data("bcsstk01.mtx") + " --refactor 2 --json");
    ASSERT_EQ(json.exit, 0) << json.err;
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1) << json.out;
    EXPECT_EQ(json.out.front(), '{');
    EXPECT_EQ(json.out.substr(json.out.size() - 2), "}\n");
    const std::string report = "\n" + text.out;
    struct Field {
        const char* text;
        const char* json;
    };
    // Counts are printed in full in both forms and must be equal. If a field vanished from both,
    // the two NaN values would still compare unequal and fail.
    for (const Field f : {Field{"n ", "n"}, Field{"nnz(A) ", "nnz_A_upper"}, Field{"nnz(L) ", "nnz_L"},
                          Field{"subscripts ", "subscripts"}, Field{"operations ", "operations"},
                          Field{"factor bytes ", "factor_bytes"}, Field{"right-hand sides ", "rhs_count"},
                          Field{"refactorizations ", "refactorizations"}}) {
        EXPECT_EQ(ReportValue(report, f.text), JsonValue(json.out, f.json)) << f.json << "\n" << json.out;
    }
    // The text report rounds these figures, so they agree with the JSON ones to about three digits
    // only.
    for (const Field f : {Field{"residual ", "residual"}, Field{"error ", "max_error"}}) {
        const double value = JsonValue(json.out, f.json);
        EXPECT_NEAR(ReportValue(report, f.text), value, 1e-3 * value) << f.json << "\n" << json.out;
    }
    for (const char* key : {"\"matrix\": ", "\"kind\": \"real symmetric\"", "\"ordering\": \"mmd\"", "\"seconds_reading\": ",
                            "\"seconds_analyze\": ", "\"seconds_refactorize\": ", "\"seconds_solve\": ",
                            "\"seconds_refactorize_best\": ", "\"seconds_refactorize_mean\": "}) {
        EXPECT_NE(json.out.find(key), std::string::npos) << key << "\n" << json.out;
    }
}

// The star on n nodes with its centre first: eliminated first, the centre
// joins all others (L is full); eliminated last, it makes no fill. Both
// counts are known exactly.
TEST(ZevraSolveTool, OrderingsGiveTheFillTheyMust)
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
    struct Case {
        std::string ordering;
        double nnzL;
    };
    // These counts include the diagonal. For n = 30 the natural order fills the triangle, 30 * 31
    // / 2 = 465, while a centre eliminated last leaves 30 diagonal entries and 29 edges, 59. The
    // methods that look for little fill must reach 59 as well.
    const Case cases[] = {
        {"natural", n * (n + 1) / 2.0},
        {orderingPath, 2.0 * n - 1},
        {"mmd", 2.0 * n - 1},
        {"nd", 2.0 * n - 1},
        {"auto", 2.0 * n - 1},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(starPath + " --ordering " + c.ordering);
        ASSERT_EQ(run.exit, 0) << c.ordering << "\n" << run.err;
        const std::string report = "\n" + run.out;
        EXPECT_EQ(ReportValue(report, "nnz(L) "), c.nnzL) << c.ordering << report;
        EXPECT_LT(ReportValue(report, "residual "), 1e-14) << c.ordering << report;
    }
    // auto keeps minimum degree where its factor shows no large 3D problem,
    // as on a cube of 20^3 points, without trying nested dissection; on one
    // of 35^3 points it compares both and takes nested dissection.
    auto cube = [](int side) {
        // One-based numbers with x running fastest: on side 20, (1, 0, 0) is 2, (0, 1, 0) is 21
        // and (0, 0, 1) is 401.
        auto at = [side](int x, int y, int z) { return std::to_string(1 + x + side * (y + side * z)); };
        std::string text = "%%MatrixMarket matrix coordinate pattern symmetric\n" + std::to_string(side * side * side) +
                           " " + std::to_string(side * side * side) + " " +
                           std::to_string(3 * side * side * (side - 1)) + "\n";
        for (int z = 0; z < side; ++z) {
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    // Each edge is written once, from its higher-numbered end, which puts it in
                    // the lower triangle. Each of the three directions has side^2 * (side - 1)
                    // edges, 22800 altogether for side 20, and the header must announce exactly
                    // that number.
                    if (x > 0) text += at(x, y, z) + " " + at(x - 1, y, z) + "\n";
                    if (y > 0) text += at(x, y, z) + " " + at(x, y - 1, z) + "\n";
                    if (z > 0) text += at(x, y, z) + " " + at(x, y, z - 1) + "\n";
                }
            }
        }
        return WriteTemp("cube" + std::to_string(side) + ".mtx", text);
    };
    const std::string small = cube(20);
    const ToolRun kept = RunTool(small + " --ordering auto");
    ASSERT_EQ(kept.exit, 0) << kept.err;
    EXPECT_NE(kept.out.find("auto: mmd (operations with mmd "), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find("nd not tried"), std::string::npos) << kept.out;
    // Equal fill confirms that the factor was really made with the ordering the report names.
    EXPECT_EQ(ReportValue("\n" + kept.out, "nnz(L) "),
              ReportValue("\n" + RunTool(small + " --ordering mmd").out, "nnz(L) "));
    std::remove(small.c_str());
    const std::string large = cube(35);
    const ToolRun chosen = RunTool(large + " --ordering auto");
    ASSERT_EQ(chosen.exit, 0) << chosen.err;
    EXPECT_NE(chosen.out.find("auto: nd (operations with mmd "), std::string::npos) << chosen.out;
    const ToolRun nd = RunTool(large + " --ordering nd");
    const ToolRun mmd = RunTool(large + " --ordering mmd");
    EXPECT_EQ(ReportValue("\n" + chosen.out, "nnz(L) "), ReportValue("\n" + nd.out, "nnz(L) "));
    // Justifies the choice: on the larger cube nested dissection must need fewer operations than
    // minimum degree.
    EXPECT_LT(ReportValue("\n" + nd.out, "operations "), ReportValue("\n" + mmd.out, "operations "));
    std::remove(large.c_str());

    const ToolRun version = RunTool("--version");
    // What can be tested depends on the build: with METIS its fill must beat the natural order on
    // a real matrix, without it the method is refused as a usage error.
    if (version.out.find("METIS linked") != std::string::npos) {
        const ToolRun metis = RunTool(Data("bcsstk13.mtx") + " --ordering metis");
        const ToolRun natural = RunTool(Data("bcsstk13.mtx") + " --ordering natural");
        ASSERT_EQ(metis.exit, 0) << metis.err;
        EXPECT_LT(ReportValue("\n" + metis.out, "nnz(L) "), ReportValue("\n" + natural.out, "nnz(L) ")) << metis.out;
        EXPECT_LT(ReportValue("\n" + metis.out, "residual "), 1e-14) << metis.out;
    } else {
        const ToolRun metis = RunTool(starPath + " --ordering metis");
        EXPECT_EQ(metis.exit, static_cast<int>(SolveExit::Usage));
    }
    for (const std::string& path : {starPath, orderingPath}) {
        std::remove(path.c_str());
    }
}

TEST(ZevraSolveTool, OutNeverOverwritesAnInput)
{
    const std::string rhs = WriteTemp("b.mtx", "%%MatrixMarket matrix array real general\n48 1\n" +
                                                   [] {
                                                       std::string ones;
                                                       for (int i = 0; i < 48; ++i) ones += "1\n";
                                                       return ones;
                                                   }());
    const std::string link = TempPath("b-link.mtx");
    // A hard link has another name but is the same file, so comparing paths would not find the
    // clash. The leading :: is needed because the local string hides the function.
    ASSERT_EQ(::link(rhs.c_str(), link.c_str()), 0);
    const std::string before = Slurp(rhs);
    for (const std::string& out : {rhs, link}) {
        const ToolRun run = RunTool(Data("bcsstk01.mtx") + " --rhs " + rhs + " --out " + out);
        EXPECT_EQ(run.exit, static_cast<int>(SolveExit::Usage)) << out;
        EXPECT_EQ(run.err, "zevra-solve: --out " + out + " would overwrite the right-hand-side file " + rhs + "\n");
        EXPECT_EQ(run.out, "");
    }
    // The input must be unchanged after both refusals, not merely reported.
    EXPECT_EQ(Slurp(rhs), before);
    std::remove(link.c_str());
    std::remove(rhs.c_str());

    // The ordering file, by name and through a symbolic link, is an input too.
    const std::string ordering = WriteTemp("perm.txt", [] {
        std::string list;
        for (int i = 48; i >= 1; --i) list += std::to_string(i) + "\n";
        return list;
    }());
    const std::string symlink = TempPath("perm-link.txt");
    ASSERT_EQ(::symlink(ordering.c_str(), symlink.c_str()), 0);
    const std::string orderingBefore = Slurp(ordering);
    for (const std::string& out : {ordering, symlink}) {
        const ToolRun run = RunTool(Data("bcsstk01.mtx") + " --ordering " + ordering + " --out " + out);
        EXPECT_EQ(run.exit, static_cast<int>(SolveExit::Usage)) << out;
        EXPECT_EQ(run.err, "zevra-solve: --out " + out + " would overwrite the ordering file " + ordering + "\n");
    }
    EXPECT_EQ(Slurp(ordering), orderingBefore);
    std::remove(symlink.c_str());
    std::remove(ordering.c_str());
}

// --out replaces an existing file whole through a new file in its folder,
// which leaves nothing else behind; --out - with --quiet writes the same
// text to standard output.
TEST(ZevraSolveTool, OutWritesThroughANewFileOrToStandardOutput)
{
    const std::string folder = TempPath("out-folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string out = folder + "/x.mtx";
    // Far longer than the new solution, so writing over it in place without cutting it off would
    // leave dots at the end and break the comparison with standard output below.
    std::ofstream(out) << "an older solution, longer than the new one will be ..." << std::string(10000, '.');
    const ToolRun run = RunTool(Data("bcsstk01.mtx") + " --quiet --out " + out);
    ASSERT_EQ(run.exit, 0) << run.err;
    const std::string written = Slurp(out);
    EXPECT_EQ(written.rfind("%%MatrixMarket matrix array real general\n48 1\n", 0), 0u);
    DenseColumns x;
    ASSERT_TRUE(ParseMatrixMarketArray(written, x).Ok());
    EXPECT_EQ(x.rows, 48);
    const ToolRun toStdout = RunTool(Data("bcsstk01.mtx") + " --quiet --out -");
    EXPECT_EQ(toStdout.exit, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, written);
    std::remove(out.c_str());
    // rmdir removes only an empty folder, so a temporary file left beside the solution makes it
    // fail.
    EXPECT_EQ(rmdir(folder.c_str()), 0) << "the folder holds a file left behind";
}

// What reading made of the file is said once in the report (the matrix's
// kind), as text and as JSON: a pattern file's values ignored, repeated
// entries summed. A file name that is not UTF-8 is escaped in the JSON.
TEST(ZevraSolveTool, ReportSaysWhatReadingMadeOfTheFile)
{
    // Two of the three pattern entries carry a value, 0.5 and 1, and the third has none. The
    // values do not count, but the report has to say how many were ignored.
    const std::string pattern = WriteTemp("pattern.mtx", "%%MatrixMarket matrix coordinate pattern symmetric\n"
                                                          "3 3 3\n2 1 0.5\n3 2 1\n3 1\n");
    // Five entries for three positions: (1, 2) repeats (2, 1) across the diagonal and gives -1,
    // and (2, 2) sums to 3. The resulting matrix is still positive definite.
    const std::string repeated = WriteTemp("repeated.mtx", "%%MatrixMarket matrix coordinate real symmetric\n"
                                                            "2 2 5\n1 1 2\n2 1 -0.5\n2 2 1\n1 2 -0.5\n2 2 2\n");
    // The two bytes cannot occur in UTF-8 text, while JSON has to be valid Unicode.
    const std::string oddName = TempPath("name-\xff\xfe.mtx");
    std::ofstream(oddName) << Slurp(repeated);
    struct Case {
        std::string path;
        std::string kind;
    };
    const Case cases[] = {
        {pattern, "pattern symmetric, solved as graph Laplacian + identity; the values of 2 pattern entries ignored"},
        {repeated, "real symmetric; 2 repeated entries summed"},
    };
    for (const Case& c : cases) {
        const ToolRun text = RunTool(c.path);
        ASSERT_EQ(text.exit, 0) << text.err;
        EXPECT_NE(text.out.find("(" + c.kind + ")"), std::string::npos) << text.out;
        const ToolRun json = RunTool(c.path + " --json");
        EXPECT_NE(json.out.find("\"kind\": \"" + c.kind + "\""), std::string::npos) << json.out;
        EXPECT_LT(JsonValue(json.out, "residual"), 1e-15);
    }
    // Quoted for the shell, as RunTool pastes the arguments into the command unchanged.
    const ToolRun odd = RunTool("'" + oddName + "' --json");
    ASSERT_EQ(odd.exit, 0) << odd.err;
    EXPECT_NE(odd.out.find("name-\\u00ff\\u00fe.mtx"), std::string::npos) << odd.out;
    // The raw byte must be gone, not just accompanied by its escape.
    EXPECT_EQ(odd.out.find('\xff'), std::string::npos);
    // A coordinate right-hand side that repeats an entry, summed likewise.
    const std::string rhs = WriteTemp("b.mtx", "%%MatrixMarket matrix coordinate real general\n2 1 3\n"
                                               "1 1 1\n2 1 0.5\n2 1 0.5\n");
    // The two halves in row 2 add up to 1, and a single repeat takes the singular in the report
    // where the matrix above has the plural.
    const ToolRun withRhs = RunTool(repeated + " --rhs " + rhs);
    ASSERT_EQ(withRhs.exit, 0) << withRhs.err;
    EXPECT_NE(withRhs.out.find(rhs + "; 1 repeated entry summed"), std::string::npos) << withRhs.out;
    for (const std::string& path : {pattern, repeated, oddName, rhs}) std::remove(path.c_str());
}

}  // namespace
