/*
 * Feeds Matrix Market texts and files to the readers and checks the resulting matrix, or the exact
 * status, against answers written by hand. Text goes through a parse call into a
 * MatrixMarketMatrix or a DenseColumns, and the returned status is judged first, because the
 * output holds a matrix only when the status is Ok. Refused input is checked by its kind of
 * problem, its line and its wording, and in several tests by the output staying empty. Other tests
 * vary the buffer size, the byte limit and the memory limit, none of which may change how
 * acceptable text is read. The integer and real token readers are also called directly, one token
 * at a time.
 */
#include "MatrixMarket.h"
#include "MatrixMarketNumber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Expected arrays in compressed column form. Positions in colptr count from 0 while the rows in
// rowind count from 1, and column j (from 1) occupies positions colptr[j-1] up to but not
// including colptr[j]. In Example, column 2 takes positions 1 and 2: row 1 with 1.0, then its
// diagonal, row 2 with 5.0.
struct Columns {
    std::vector<int> colptr;
    std::vector<int> rowind;
    std::vector<double> values;
};

// Compares with plain equality and no tolerance, so test values must be ones the reader can reach
// exactly. The checks are EXPECT, not ASSERT: a mismatch in one array still lets the other two be
// reported, each tagged with the name of the case.
void ExpectColumns(const MatrixMarketMatrix& m, const Columns& expected, const std::string& what)
{
    EXPECT_EQ(m.colptr, expected.colptr) << what;
    EXPECT_EQ(m.rowind, expected.rowind) << what;
    EXPECT_EQ(m.values, expected.values) << what;
}

// A = [4 1 0 2; 1 5 3 0; 0 3 6 0; 2 0 0 7] in the upper-triangle input format.
const Columns Example = {
    {0, 1, 3, 5, 7},
    {1, 1, 2, 2, 3, 1, 4},
    {4.0, 1.0, 5.0, 3.0, 6.0, 2.0, 7.0},
};

// Each text below spells the same matrix A, so a single expected result serves for all of them,
// and a difference can only come from how the text is written: order of lines, choice of triangle,
// white space, number format or symmetry.
TEST(MatrixMarketMatrix, SymmetricFilesGiveTheUpperTriangleWithTheDiagonalLast)
{
    struct Case {
        const char* what;
        const char* text;
    };
    // An entry below the diagonal must be turned over into the upper triangle: "4 1 2" ends up as
    // row 1 of column 4, at position 5 with value 2.0. The general file needs 10 lines for the
    // same 7 stored entries, since its 3 pairs off the diagonal are listed in both forms and its 4
    // diagonal entries once.
    const Case cases[] = {
        {"lower triangle by columns",
         "%%MatrixMarket matrix coordinate real symmetric\n% a comment\n4 4 7\n"
         "1 1 4\n2 1 1\n4 1 2\n2 2 5\n3 2 3\n3 3 6\n4 4 7\n"},
        {"lower triangle, scrambled",
         "%%MatrixMarket matrix coordinate real symmetric\n4 4 7\n"
         "4 4 7\n3 2 3\n1 1 4\n4 1 2\n3 3 6\n2 1 1\n2 2 5\n"},
        {"upper triangle, CRLF, tabs, signs, exponents",
         "%%matrixmarket MATRIX Coordinate Real Symmetric\r\n%\r\n\r\n 4\t4 7 \r\n"
         "1 1 +4\r\n1 2 1e0\r\n1 4 0.2E+1\r\n2 2 5.\r\n2 3 3\r\n3 3 6\r\n4 4 70e-1\r\n"},
        {"both triangles mixed, no final newline",
         "%%MatrixMarket matrix coordinate real symmetric\n4 4 7\n"
         "1 1 4\n1 2 1\n4 1 2\n2 2 5\n3 2 3\n3 3 6\n4 4 7"},
        {"integer field",
         "%%MatrixMarket matrix coordinate integer symmetric\n4 4 7\n"
         "1 1 4\n2 1 1\n4 1 2\n2 2 5\n3 2 3\n3 3 6\n4 4 7\n"},
        {"symmetric general",
         "%%MatrixMarket matrix coordinate real general\n4 4 10\n"
         "1 1 4\n2 1 1\n1 2 1\n4 1 2\n1 4 2\n2 2 5\n3 2 3\n2 3 3\n3 3 6\n4 4 7\n"},
    };
    for (const Case& c : cases) {
        MatrixMarketMatrix m;
        const MatrixMarketStatus status = ParseMatrixMarketMatrix(c.text, m);
        // Stops the test at the first text that is refused, printing the reader's own description,
        // because comparing the arrays of a failed read would only add noise.
        ASSERT_TRUE(status.Ok()) << c.what << ": " << status.Describe("text");
        EXPECT_EQ(m.n, 4) << c.what;
        EXPECT_FALSE(m.laplacianOfPattern) << c.what;
        ExpectColumns(m, Example, c.what);
    }
}

// A real file that lists an entry more than once (twice in one triangle,
// or in both triangles of a symmetric file) holds their sum, as scipy reads
// it, and counts the repeats.
TEST(MatrixMarketMatrix, RepeatedEntriesAreSummedAsScipySumsThem)
{
    // The repeats field counts listings beyond the first of a place, so a place listed three times
    // adds 2.
    struct Case {
        const char* what;
        const char* text;
        long long repeats;
    };
    // The parts are binary fractions such as 0.25 + 0.75 and 0.5 + 0.5, whose sums are exact, so
    // Example can still be compared with equality. The split diagonal gives 1 + 1 + 3 = 5. In the
    // general file (2, 1) comes as 0.5 twice against a mirror of 1, so the symmetry check has to
    // compare sums: comparing a single listing with the mirror would refuse the file.
    const Case cases[] = {
        {"(2, 1) listed twice", "%%MatrixMarket matrix coordinate real symmetric\n4 4 8\n"
                                "1 1 4\n2 1 0.25\n4 1 2\n2 2 5\n3 2 3\n3 3 6\n4 4 7\n2 1 0.75\n", 1},
        {"(2, 1) and its mirror", "%%MatrixMarket matrix coordinate real symmetric\n4 4 8\n"
                                  "1 1 4\n2 1 0.5\n4 1 2\n2 2 5\n1 2 0.5\n3 2 3\n3 3 6\n4 4 7\n", 1},
        {"a diagonal in three parts", "%%MatrixMarket matrix coordinate real symmetric\n4 4 9\n"
                                      "1 1 4\n2 1 1\n4 1 2\n2 2 1\n3 2 3\n3 3 6\n2 2 1\n4 4 7\n2 2 3\n", 2},
        {"general, (2, 1) twice", "%%MatrixMarket matrix coordinate real general\n4 4 11\n"
                                          "1 1 4\n2 1 0.5\n1 2 1\n4 1 2\n1 4 2\n2 2 5\n3 2 3\n2 3 3\n"
                                          "3 3 6\n4 4 7\n2 1 0.5\n", 1},
    };
    for (const Case& c : cases) {
        MatrixMarketMatrix m;
        const MatrixMarketStatus status = ParseMatrixMarketMatrix(c.text, m);
        ASSERT_TRUE(status.Ok()) << c.what << ": " << status.Describe("text");
        EXPECT_EQ(m.repeatedEntries, c.repeats) << c.what;
        ExpectColumns(m, Example, c.what);
    }
}

// A pattern file has no values, so the reader makes them: -1 for each edge and, on the diagonal,
// the degree of the node plus 1. The rows of a graph Laplacian sum to zero, which makes it
// singular; the added identity makes it positive definite. Node 3 has degree 3, so column 3 holds
// -1, -1 and 4.
TEST(MatrixMarketMatrix, PatternBecomesGraphLaplacianPlusIdentity)
{
    // Path 1-2-3 and the edge 1-3 (a triangle), plus node 4 joined to 3:
    // degrees 2, 2, 3, 1.
    const Columns expected = {
        {0, 1, 3, 6, 8},
        {1, 1, 2, 1, 2, 3, 3, 4},
        {3.0, -1.0, 3.0, -1.0, -1.0, 4.0, -1.0, 2.0},
    };
    // The two counts default to 0, so cases that neither carry values nor repeat an edge can leave
    // them out.
    struct Case {
        const char* what;
        const char* text;
        long long ignoredValues = 0;
        long long repeats = 0;
    };
    // The meaning of a mirrored line depends on the symmetry in the banner. In the general pattern
    // "2 1" and "1 2" are the two halves of one edge and count no repeat; in the symmetric file of
    // the last case "1 2" names an edge already listed, so it counts as a repeat, together with
    // the second "2 1". Neither may raise a degree a second time, or the diagonal would differ
    // from the expected one.
    const Case cases[] = {
        {"without diagonal entries",
         "%%MatrixMarket matrix coordinate pattern symmetric\n4 4 4\n2 1\n3 1\n3 2\n4 3\n"},
        {"with diagonal entries, which are ignored",
         "%%MatrixMarket matrix coordinate pattern symmetric\n4 4 6\n1 1\n2 1\n3 1\n3 2\n4 4\n4 3\n"},
        {"general pattern",
         "%%MatrixMarket matrix coordinate pattern general\n4 4 9\n"
         "2 1\n1 2\n3 1\n1 3\n3 2\n2 3\n4 3\n3 4\n2 2\n"},
        // As scipy reads them: a value column ignored, a repeated edge one edge.
        {"lines carrying values, which are ignored",
         "%%MatrixMarket matrix coordinate pattern symmetric\n4 4 4\n2 1 7.5\n3 1 -1\n3 2 0\n4 3 2e3\n", 4, 0},
        {"an edge listed twice, and once as its mirror",
         "%%MatrixMarket matrix coordinate pattern symmetric\n4 4 6\n2 1\n3 1\n3 2\n4 3\n2 1\n1 2\n", 0, 2},
    };
    for (const Case& c : cases) {
        MatrixMarketMatrix m;
        const MatrixMarketStatus status = ParseMatrixMarketMatrix(c.text, m);
        ASSERT_TRUE(status.Ok()) << c.what << ": " << status.Describe("text");
        EXPECT_EQ(m.ignoredPatternValues, c.ignoredValues) << c.what;
        EXPECT_EQ(m.repeatedEntries, c.repeats) << c.what;
        EXPECT_TRUE(m.laplacianOfPattern) << c.what;
        EXPECT_EQ(m.field, "pattern") << c.what;
        ExpectColumns(m, expected, c.what);
    }
}

// Checks where and how a text breaks the format. The line is the one on which reading could not go
// on, counted from 1 with comment lines included, and the pair of expected and found is what a
// user sees in the message.
TEST(MatrixMarketMatrix, MalformedTextNamesTheLineAndWhatWasExpected)
{
    // Only a part of the expected wording is matched, while found is compared whole, so the quotes
    // around a token and the clipping of long ones are fixed by these cases.
    struct Case {
        const char* what;
        const char* text;
        long long line;
        const char* expected;  // a part of status.expected
        const char* found;
    };
    // Named strings, because the cases keep only the pointers from c_str(): both have to live
    // until the loop has ended. The value has 5000 digits, beyond the 4096 characters a token may
    // have, and the message shows just its first 40.
    const std::string longValue =
        "%%MatrixMarket matrix coordinate real symmetric\n1 1 1\n1 1 " + std::string(5000, '7') + "\n";
    const std::string longFound = "a token of more than 4096 characters, '" + std::string(40, '7') + "...'";
    const Case cases[] = {
        {"no banner", "%MatrixMarket matrix coordinate real symmetric\n1 1 1\n1 1 1\n", 1, "banner",
         "'%MatrixMarket'"},
        {"empty file", "", 1, "banner", "end of file"},
        {"header without symmetry", "%%MatrixMarket matrix coordinate real\n1 1 1\n1 1 1\n", 1, "a symmetry",
         "end of line"},
        {"no size line", "%%MatrixMarket matrix coordinate real symmetric\n% only a comment\n", 2, "the size line",
         "end of file"},
        {"size line short", "%%MatrixMarket matrix coordinate real symmetric\n2 2\n1 1 1\n", 2,
         "the number of entries", "end of line"},
        {"size line word", "%%MatrixMarket matrix coordinate real symmetric\n2 two 2\n", 2,
         "the number of columns", "'two'"},
        {"row out of range", "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1\n3 1 1\n", 4,
         "a row index between 1 and 2", "'3'"},
        {"column zero", "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1\n2 0 1\n", 4,
         "a column index between 1 and 2", "'0'"},
        {"value missing", "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1\n2 2\n", 4,
         "a finite real value", "end of line"},
        {"value not a number", "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1\n2 2 1.5x\n", 4,
         "a finite real value", "'1.5x'"},
        {"value infinite", "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1\n2 2 inf\n", 4,
         "a finite real value", "'inf'"},
        {"value overflows", "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1\n2 2 1e400\n", 4,
         "a finite real value", "'1e400'"},
        {"value nan", "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1\n2 2 nan\n", 4,
         "a finite real value", "'nan'"},
        {"integer field with a fraction", "%%MatrixMarket matrix coordinate integer symmetric\n1 1 1\n1 1 2.5\n",
         3, "an integer value", "'2.5'"},
        {"extra token", "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1 7\n2 2 1\n", 3,
         "end of line", "'7'"},
        {"two values on a pattern line", "%%MatrixMarket matrix coordinate pattern symmetric\n2 2 1\n2 1 1 7\n", 3,
         "end of line", "'7'"},
        {"a pattern line's value no number", "%%MatrixMarket matrix coordinate pattern symmetric\n2 2 1\n2 1 x\n",
         3, "end of line, or a value (ignored in a pattern file)", "'x'"},
        {"a token past 4096 characters", longValue.c_str(), 3, "a finite real value", longFound.c_str()},
        {"too few entries", "%%MatrixMarket matrix coordinate real symmetric\n2 2 3\n1 1 1\n2 2 1\n", 4,
         "entry 3 of 3", "end of file"},
        {"too many entries", "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1\n2 2 1\n2 1 1\n", 5,
         "end of file after 2 entries", "'2'"},
        {"too many entries after one", "%%MatrixMarket matrix coordinate pattern symmetric\n2 2 1\n2 1\n2 2\n", 4,
         "end of file after 1 entry", "'2'"},
    };
    for (const Case& c : cases) {
        MatrixMarketMatrix m;
        const MatrixMarketStatus status = ParseMatrixMarketMatrix(c.text, m);
        EXPECT_EQ(status.problem, MatrixMarketProblem::Malformed) << c.what;
        EXPECT_EQ(status.line, c.line) << c.what;
        EXPECT_NE(status.expected.find(c.expected), std::string::npos) << c.what << ": " << status.expected;
        EXPECT_EQ(status.found, c.found) << c.what;
        // A failed read leaves no partial matrix behind, even where some entries had been accepted
        // before the fault, as in the case with too few entries.
        EXPECT_EQ(m.Nonzeros(), 0) << c.what;
    }
}

// These texts obey the format but describe something the solver has no use for, which is a problem
// of its own kind, Unsuitable, apart from Malformed. A reason is given in place of an expected and
// found pair.
TEST(MatrixMarketMatrix, MatricesTheSolverCannotTakeAreRefusedWithTheReason)
{
    struct Case {
        const char* what;
        const char* text;
        long long line;
        const char* reason;  // a part of status.reason
    };
    const Case cases[] = {
        {"array format", "%%MatrixMarket matrix array real general\n2 1\n1\n2\n", 1, "needs 'coordinate'"},
        {"complex field", "%%MatrixMarket matrix coordinate complex symmetric\n1 1 1\n1 1 1 0\n", 1,
         "the field is 'complex'"},
        {"skew-symmetric", "%%MatrixMarket matrix coordinate real skew-symmetric\n2 2 1\n2 1 1\n", 1,
         "the symmetry is 'skew-symmetric'"},
        {"not square", "%%MatrixMarket matrix coordinate real general\n% c\n2 3 1\n1 1 1\n", 3,
         "expected a square matrix"},
        {"order zero", "%%MatrixMarket matrix coordinate real symmetric\n0 0 0\n", 2, "the order 0"},
        {"general without mirror entry",
         "%%MatrixMarket matrix coordinate real general\n3 3 4\n1 1 1\n2 2 1\n3 1 1\n3 3 1\n", 5,
         "entry (3, 1) has no mirror entry (1, 3)"},
        {"general with an unequal mirror",
         "%%MatrixMarket matrix coordinate real general\n2 2 4\n1 1 1\n1 2 0.5\n2 2 1\n2 1 0.25\n", 6,
         "entry (2, 1) differs from its mirror entry (1, 2)"},
    };
    for (const Case& c : cases) {
        MatrixMarketMatrix m;
        const MatrixMarketStatus status = ParseMatrixMarketMatrix(c.text, m);
        EXPECT_EQ(status.problem, MatrixMarketProblem::Unsuitable) << c.what << ": " << status.Describe("text");
        EXPECT_EQ(status.line, c.line) << c.what;
        EXPECT_NE(status.reason.find(c.reason), std::string::npos) << c.what << ": " << status.reason;
    }
}

// Fixes the two shapes of a message: path, line and text where one line is to blame, and path and
// text where none is. The second file lists 2 entries for 2 rows, enough by count, so the missing
// (2, 2) shows only once the entries are read, and something absent has no line to point to.
TEST(MatrixMarketMatrix, DescribeGivesOneLineWithPathAndLine)
{
    MatrixMarketMatrix m;
    const MatrixMarketStatus malformed =
        ParseMatrixMarketMatrix("%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n7 1 1\n2 2 1\n", m);
    EXPECT_EQ(malformed.Describe("a.mtx"), "a.mtx:3: expected a row index between 1 and 2, found '7'");
    const MatrixMarketStatus unsuitable =
        ParseMatrixMarketMatrix("%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1\n2 1 1\n", m);
    EXPECT_EQ(unsuitable.Describe("a.mtx"),
              "a.mtx: there is no diagonal entry (2, 2), so the matrix cannot be positive definite");
}

// A plain reader for the bundled files, independent of the one under test:
// iostreams, a dense matrix, both triangles filled.
std::vector<double> DenseByStream(const std::string& path, int& n, bool& pattern)
{
    // Relies on well-formed files that list each pair off the diagonal once: a stored value is
    // overwritten, not added to, and a pattern edge given twice would raise both degrees twice.
    // Errors in the stream are not looked for here, since a wrong result shows up in the
    // comparison with the reader under test.
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    pattern = line.find("pattern") != std::string::npos;
    // Skips the comment lines and leaves the first line without a percent sign in line, which is
    // the size line that is parsed next.
    while (std::getline(in, line) && line[0] == '%') {
    }
    std::istringstream size(line);
    long long entries = 0;
    // Rows and columns both go into n, the second overwriting the first, which suits square
    // matrices only.
    size >> n >> n >> entries;
    // Row by row, with A(i, j) at (i - 1) * n + (j - 1). The cast makes the product a std::size_t,
    // so n * n is not computed in int. Memory grows with the square of the order: n = 1000 takes 8
    // MB.
    std::vector<double> dense(static_cast<std::size_t>(n) * n, 0.0);
    std::vector<int> degree(n, 0);
    for (long long k = 0; k < entries; ++k) {
        int i = 0;
        int j = 0;
        double v = 0.0;
        in >> i >> j;
        // In a pattern file a line has just two numbers, so nothing more may be read from it. A
        // diagonal entry there keeps v at 0.0 and adds no degree; its place is filled after the
        // loop.
        if (!pattern) {
            in >> v;
        } else if (i != j) {
            v = -1.0;
            ++degree[i - 1];
            ++degree[j - 1];
        }
        dense[(i - 1) * static_cast<std::size_t>(n) + (j - 1)] = v;
        dense[(j - 1) * static_cast<std::size_t>(n) + (i - 1)] = v;
    }
    if (pattern) {
        // The degrees are complete only after the last entry, so the diagonal of a pattern matrix
        // is written here, over whatever the entries left there.
        for (int i = 0; i < n; ++i) {
            dense[i * static_cast<std::size_t>(n) + i] = degree[i] + 1.0;
        }
    }
    return dense;
}

// Rebuilds the full matrix from the compressed columns and compares it with the dense one, so a
// lost, misplaced or invented entry shows up, as would a wrong zero. ZEVRA_TEST_DATA has to be
// defined by the build as a string literal naming the directory of the files.
TEST(MatrixMarketMatrix, BundledFilesMatchAPlainStreamReader)
{
    for (const char* name : {"bcsstk01", "494_bus", "dwt_992", "jagmesh7", "bcsstk13"}) {
        const std::string path = std::string(ZEVRA_TEST_DATA) + "/" + name + ".mtx";
        MatrixMarketMatrix m;
        const MatrixMarketStatus status = ReadMatrixMarketMatrix(path, m);
        ASSERT_TRUE(status.Ok()) << status.Describe(path);
        int n = 0;
        bool pattern = false;
        const std::vector<double> dense = DenseByStream(path, n, pattern);
        ASSERT_EQ(m.n, n) << name;
        EXPECT_EQ(m.laplacianOfPattern, pattern) << name;
        // Fatal on failure, because the loop below reads colptr at each index up to n.
        ASSERT_EQ(m.colptr.size(), static_cast<std::size_t>(n) + 1) << name;
        EXPECT_EQ(m.colptr[0], 0) << name;
        std::vector<double> rebuilt(dense.size(), 0.0);
        for (int j = 0; j < n; ++j) {
            // A column without entries would make the next line read an entry of the column before
            // it, or position -1 for the first column. It would be wrong in itself too, since each
            // column must hold at least its diagonal.
            ASSERT_LT(m.colptr[j], m.colptr[j + 1]) << name << " column " << j + 1;
            EXPECT_EQ(m.rowind[m.colptr[j + 1] - 1], j + 1) << name << ": diagonal last in column " << j + 1;
            for (int p = m.colptr[j]; p < m.colptr[j + 1]; ++p) {
                const int i = m.rowind[p];
                // Row indices serve as subscripts into rebuilt, so one out of range has to end the
                // test before the writes below. The upper bound j + 1 also states that nothing
                // lies below the diagonal.
                ASSERT_TRUE(i >= 1 && i <= j + 1) << name;
                // Strictly ascending rows also rule out that a row appears twice in a column,
                // which the dense comparison alone would miss when both copies hold the same
                // value.
                if (p > m.colptr[j]) {
                    EXPECT_LT(m.rowind[p - 1], i) << name << ": rows ascending in column " << j + 1;
                }
                // Each stored entry stands for both halves of the symmetric matrix. For the
                // diagonal the two assignments hit the same place.
                rebuilt[(i - 1) * static_cast<std::size_t>(n) + j] = m.values[p];
                rebuilt[j * static_cast<std::size_t>(n) + (i - 1)] = m.values[p];
            }
        }
        EXPECT_EQ(rebuilt, dense) << name;
    }
}

// Covers the two stages at which a file can fail: opening it, and reading from it once it is open.
TEST(MatrixMarketMatrix, UnreadableFileSaysSo)
{
    struct Case {
        std::string path;
        std::string reason;
    };
    // On a POSIX system a directory can be opened for reading, but the read itself fails with
    // EISDIR, so passing the data directory reaches the second stage without a damaged file. The
    // system's wording comes from strerror, so the test does not depend on how the platform
    // phrases it.
    const Case cases[] = {
        {"/nonexistent/zevra/a.mtx", std::string("cannot open: ") + std::strerror(ENOENT)},
        {ZEVRA_TEST_DATA, std::string("cannot read: ") + std::strerror(EISDIR)},
    };
    for (const Case& c : cases) {
        MatrixMarketMatrix m;
        const MatrixMarketStatus status = ReadMatrixMarketMatrix(c.path, m);
        EXPECT_EQ(status.problem, MatrixMarketProblem::Unreadable) << c.path;
        EXPECT_EQ(status.Describe("a.mtx"), "a.mtx: " + c.reason) << c.path;
    }
}

// Every report of progress, in order.
struct RecordedProgress : ReadProgress {
    // Pairs of bytes done so far and bytes in total, in the order in which they were reported.
    std::vector<std::pair<long long, long long>> calls;
    void BytesRead(long long done, long long total) override { calls.emplace_back(done, total); }
};

// Progress must rise strictly, by at most one buffer per report, keep the same total throughout
// and finish exactly at the size of the file.
TEST(MatrixMarketMatrix, ProgressCountsTheBytesReadUpToTheSize)
{
    const std::string path = std::string(ZEVRA_TEST_DATA) + "/bcsstk01.mtx";
    // Opened in binary so that the length of the text is the number of bytes on disk, which is
    // what progress is measured against.
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const long long size = static_cast<long long>(text.size());
    RecordedProgress progress;
    MatrixMarketReadOptions options;
    options.progress = &progress;
    options.bufferBytes = 1000;
    MatrixMarketMatrix m;
    ASSERT_TRUE(ReadMatrixMarketMatrix(path, m, options).Ok());
    // With steps of at most 1000 bytes, a file of 2500 bytes would need at least 3 reports; the
    // integer division asks for 2, a lower bound that holds for any size.
    ASSERT_GE(progress.calls.size(), static_cast<std::size_t>(size / 1000));
    long long before = 0;
    for (std::size_t k = 0; k < progress.calls.size(); ++k) {
        EXPECT_GT(progress.calls[k].first, before) << "call " << k;
        EXPECT_LE(progress.calls[k].first, before + 1000) << "call " << k << ": at most a buffer at a time";
        EXPECT_EQ(progress.calls[k].second, size) << "call " << k;
        before = progress.calls[k].first;
    }
    EXPECT_EQ(before, size);
}

TEST(MatrixMarketMatrix, DamagedTextIsReadOrRefusedOnALineOfTheFile)
{
    // Random damage to a real file: every outcome must be a matrix in the
    // input format or a status that points into the file.
    std::ifstream in(std::string(ZEVRA_TEST_DATA) + "/bcsstk01.mtx");
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const long long lines = std::count(original.begin(), original.end(), '\n') + 1;
    // The seed is fixed and printed with the trial number, so a failure can be repeated. The
    // generator's raw output is reduced with % because the standard fixes the sequence of mt19937,
    // whereas the results of the distribution classes may differ between libraries.
    const std::uint32_t seed = 1234;
    std::mt19937 random(seed);
    // Mostly characters that mean something in the format, so that damage tends to give texts that
    // are nearly right. The array ends in a NUL, which sizeof counts; the - 1 where it is used
    // keeps that NUL from being drawn.
    const char alphabet[] = "0123456789 \n\t.-+eE%x";
    for (int trial = 0; trial < 300; ++trial) {
        std::string text = original;
        const int damage = 1 + static_cast<int>(random() % 4);
        for (int d = 0; d < damage; ++d) {
            // The text must not be empty here, or the remainder would divide by zero. At most 4
            // steps of at most 8 erased characters remove 32, so the original has to be longer
            // than that.
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text[at] = alphabet[random() % (sizeof alphabet - 1)];
                break;
            case 1:
                // Erases 1 to 8 characters; near the end of the text, erase stops at the last one.
                text.erase(at, 1 + random() % 8);
                break;
            default:
                text.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]);
                break;
            }
        }
        MatrixMarketMatrix m;
        const MatrixMarketStatus status = ParseMatrixMarketMatrix(text, m);
        if (status.Ok()) {
            // Damage can change the declared order and the matrix still be acceptable, so the
            // checks use the order that was read, m.n, and not that of the original file.
            ASSERT_EQ(m.colptr.size(), static_cast<std::size_t>(m.n) + 1) << "seed " << seed << ", trial " << trial;
            for (int j = 0; j < m.n; ++j) {
                ASSERT_EQ(m.rowind[m.colptr[j + 1] - 1], j + 1) << "seed " << seed << ", trial " << trial;
            }
        } else {
            EXPECT_GE(status.line, 0) << "seed " << seed << ", trial " << trial;
            // One step of damage can add at most one line, by inserting a line end or writing one
            // over another character. Four steps therefore give at most lines + 4, and the bound
            // leaves some room above that.
            EXPECT_LE(status.line, lines + 8) << "seed " << seed << ", trial " << trial;
            EXPECT_EQ(m.Nonzeros(), 0) << "seed " << seed << ", trial " << trial;
        }
    }
}

// An array file lists its values one per line, down the first column and then down the next, and
// DenseColumns keeps that order. Comment lines and the empty line between the values count for
// nothing. Column counts from 0, so Column(1) is the second column and starts at values[3], which
// is 40.
TEST(MatrixMarketArray, ReadsColumnsInOrder)
{
    DenseColumns a;
    const MatrixMarketStatus status = ParseMatrixMarketArray(
        "%%MatrixMarket matrix array real general\n% two columns\n3 2\n1\n2.5\n-3\n\n4e1\n5\n6\n", a);
    ASSERT_TRUE(status.Ok()) << status.Describe("text");
    EXPECT_EQ(a.rows, 3);
    EXPECT_EQ(a.columns, 2);
    EXPECT_EQ(a.values, (std::vector<double>{1.0, 2.5, -3.0, 40.0, 5.0, 6.0}));
    EXPECT_EQ(a.Column(1)[0], 40.0);
}

// The array reader takes both formats, array and coordinate, and these cases check for both which
// problem, line and wording a refusal carries.
TEST(MatrixMarketArray, ProblemsAreNamed)
{
    struct Case {
        const char* what;
        const char* text;
        MatrixMarketProblem problem;
        long long line;
        const char* part;  // a part of the description
    };
    // The size limit applies to the product of rows and columns: 100000 x 100000 is 10^10, above
    // 2147483647. The case with 20820 columns has a product of about 1.16 * 10^21, beyond 2^63, so
    // the limit cannot be tested on a plain 64-bit product. A count of entries above the number of
    // places is no fault in itself, since entries may repeat; 3 entries for 2 places fail only
    // because the text ends.
    const Case cases[] = {
        {"matrix of another kind", "%%MatrixMarket vector array real general\n1 1\n1\n",
         MatrixMarketProblem::Malformed, 1, "expected the object 'matrix', found 'vector'"},
        {"pattern coordinate file", "%%MatrixMarket matrix coordinate pattern general\n1 1 1\n1 1\n",
         MatrixMarketProblem::Unsuitable, 1, "the field is 'pattern'"},
        {"coordinate entry outside", "%%MatrixMarket matrix coordinate real general\n2 1 1\n1 2 1\n",
         MatrixMarketProblem::Malformed, 3, "expected a column index between 1 and 1, found '2'"},
        {"more coordinate entries than places, fewer listed", "%%MatrixMarket matrix coordinate real general\n2 1 3\n",
         MatrixMarketProblem::Malformed, 2, "expected entry 1 of 3, found end of file"},
        {"symmetric array", "%%MatrixMarket matrix array real symmetric\n1 1\n1\n", MatrixMarketProblem::Unsuitable,
         1, "needs 'general'"},
        {"too few values", "%%MatrixMarket matrix array real general\n3 1\n1\n2\n", MatrixMarketProblem::Malformed, 4,
         "expected value 3 of 3, found end of file"},
        {"two values on a line", "%%MatrixMarket matrix array real general\n2 1\n1 2\n",
         MatrixMarketProblem::Malformed, 3, "expected end of line after one value, found '2'"},
        {"too many values", "%%MatrixMarket matrix array real general\n1 1\n1\n2\n", MatrixMarketProblem::Malformed, 4,
         "expected end of file after 1 value"},
        {"size beyond the file", "%%MatrixMarket matrix array real general\n50000 2\n1\n",
         MatrixMarketProblem::Malformed, 3, "expected value 2 of 100000, found end of file"},
        {"more values than a solve takes", "%%MatrixMarket matrix array real general\n100000 100000\n1\n",
         MatrixMarketProblem::Unsuitable, 2, "the array is 100000 x 100000, more than the 2^31-1 values"},
        {"a product of sizes past 2^63", "%%MatrixMarket matrix coordinate real general\n55555555555555009 20820 1\n",
         MatrixMarketProblem::Unsuitable, 2, "the array is 55555555555555009 x 20820, more than the 2^31-1 values"},
        {"no columns", "%%MatrixMarket matrix array real general\n3 0\n", MatrixMarketProblem::Unsuitable, 2,
         "3 x 0"},
    };
    for (const Case& c : cases) {
        DenseColumns a;
        const MatrixMarketStatus status = ParseMatrixMarketArray(c.text, a);
        EXPECT_EQ(status.problem, c.problem) << c.what;
        EXPECT_EQ(status.line, c.line) << c.what;
        EXPECT_NE(status.Describe("b.mtx").find(c.part), std::string::npos) << c.what << ": "
                                                                           << status.Describe("b.mtx");
        // No values may remain after a refusal, even where some had been read, as with the file
        // that gives 2 of its 3 values.
        EXPECT_TRUE(a.values.empty()) << c.what;
    }
}

TEST(MatrixMarketArray, WrittenNumbersReadBackBitForBit)
{
    DenseColumns a;
    a.rows = 4;
    a.columns = 2;
    // Values that are easily lost in writing: a fraction with no finite binary form, a negative
    // zero, the largest and the smallest normal number, two subnormals, and an integer above 2^53,
    // where neighbouring doubles lie 2 apart.
    a.values = {0.1, 1.0 / 3.0, -0.0, DBL_MAX, DBL_MIN, 4.9e-324, -2.5e-310, 12345678901234567.0};
    // The process id in the name keeps test processes that run at the same time from sharing one
    // file.
    const std::string path = ::testing::TempDir() + "zevra-array-roundtrip-" + std::to_string(getpid()) + ".mtx";
    ASSERT_TRUE(WriteMatrixMarketArray(path, a).Ok());
    DenseColumns back;
    const MatrixMarketStatus status = ReadMatrixMarketArray(path, back);
    ASSERT_TRUE(status.Ok()) << status.Describe(path);
    std::remove(path.c_str());
    ASSERT_EQ(back.rows, 4);
    ASSERT_EQ(back.columns, 2);
    ASSERT_EQ(back.values.size(), a.values.size());
    // Compares bytes because equality of doubles would let -0.0 pass for 0.0.
    EXPECT_EQ(std::memcmp(back.values.data(), a.values.data(), a.values.size() * sizeof(double)), 0);
    // Searching backwards from position 0 can match only at the start, so this tests how the text
    // begins. It also fixes that 0.1 is written in its short form and not with a long tail of
    // digits.
    EXPECT_EQ(FormatMatrixMarketArray(a).rfind("%%MatrixMarket matrix array real general\n4 2\n0.1\n", 0), 0u);
}

// A file cannot be created in a directory that does not exist. Failures to write share the problem
// kind Unreadable with failures to read, and the reason tells them apart.
TEST(MatrixMarketArray, WritingWhereNoFileCanBeMadeFails)
{
    DenseColumns a;
    a.rows = 1;
    a.columns = 1;
    a.values = {1.0};
    const MatrixMarketStatus status = WriteMatrixMarketArray("/nonexistent/zevra/x.mtx", a);
    EXPECT_EQ(status.problem, MatrixMarketProblem::Unreadable);
    EXPECT_NE(status.reason.find("cannot create"), std::string::npos);
}


// A token is either not an integer at all or an integer too large to take, and the two answers
// must not be mixed up.
TEST(MatrixMarketNumber, IntegersFollowTheGrammarWhateverTheirLength)
{
    struct Case {
        const char* token;
        NumberRead read;
        long long value;
    };
    // The limit is 18 digits, not counting leading zeros, so each accepted value lies below 10^18
    // and fits a signed 64-bit integer. The token of 19 digits that is mostly zeros therefore
    // reads as -1. The grammar goes before the range: the long run of nines ending in x is not a
    // number, although its digits alone would be out of range.
    const Case cases[] = {
        {"0", NumberRead::Read, 0},
        {"7", NumberRead::Read, 7},
        {"+7", NumberRead::Read, 7},
        {"-7", NumberRead::Read, -7},
        {"-0", NumberRead::Read, 0},
        {"-0000000000000000001", NumberRead::Read, -1},
        {"000000000000000000000000000000000000012", NumberRead::Read, 12},
        {"999999999999999999", NumberRead::Read, 999999999999999999LL},     // 18 digits
        {"-999999999999999999", NumberRead::Read, -999999999999999999LL},
        {"1000000000000000000", NumberRead::OutOfRange, 0},                  // 19 digits
        {"-1000000000000000000", NumberRead::OutOfRange, 0},
        {"99999999999999999999999999999999999999", NumberRead::OutOfRange, 0},
        {"", NumberRead::NotANumber, 0},
        {"+", NumberRead::NotANumber, 0},
        {"-", NumberRead::NotANumber, 0},
        {"+-1", NumberRead::NotANumber, 0},
        {"-+1", NumberRead::NotANumber, 0},
        {"--1", NumberRead::NotANumber, 0},
        {"1-", NumberRead::NotANumber, 0},
        {"1.0", NumberRead::NotANumber, 0},
        {"1e3", NumberRead::NotANumber, 0},
        {"0x10", NumberRead::NotANumber, 0},
        {"12a", NumberRead::NotANumber, 0},
        {"99999999999999999999999999999x", NumberRead::NotANumber, 0},
    };
    for (const Case& c : cases) {
        // A start value that no case expects, so a reader that reports success without storing
        // anything is caught.
        long long value = -12345;
        EXPECT_EQ(ReadInteger(c.token, value), c.read) << "'" << c.token << "'";
        if (c.read == NumberRead::Read) {
            EXPECT_EQ(value, c.value) << "'" << c.token << "'";
        }
    }
}

// Values of integer files become doubles and are not bound by the 18 digits that apply to indices
// and counts: 30 digits are rounded to the nearest double.
TEST(MatrixMarketNumber, IntegerValuesAreTheNearestDouble)
{
    struct Case {
        std::string token;
        NumberRead read;
        double value;
    };
    // The range ends where a double does. 10^308 is below the largest double, about 1.798 *
    // 10^308, and is read; 10^309 is above it and is refused, not turned into infinity.
    const Case cases[] = {
        {"-1", NumberRead::Read, -1.0},
        {"+25", NumberRead::Read, 25.0},
        {"9007199254740993", NumberRead::Read, 9007199254740992.0},  // 2^53 + 1 rounds to even
        {"-123456789012345678901234567890", NumberRead::Read, -1.2345678901234568e29},
        {"1" + std::string(308, '0'), NumberRead::Read, 1e308},
        {"1" + std::string(309, '0'), NumberRead::OutOfRange, 0.0},
        {"2.5", NumberRead::NotANumber, 0.0},
        {"+-3", NumberRead::NotANumber, 0.0},
    };
    for (const Case& c : cases) {
        double value = 0.0;
        EXPECT_EQ(ReadIntegerValue(c.token, value), c.read) << "'" << c.token << "'";
        if (c.read == NumberRead::Read) {
            EXPECT_EQ(value, c.value) << "'" << c.token << "'";
        }
    }
}

TEST(MatrixMarketNumber, RealsFollowTheGrammarWhateverTheirLength)
{
    struct Case {
        std::string token;
        NumberRead read;
        double value;
    };
    const std::string twentyDigits = "12345678901234567890";  // past the 19 digits of a 64-bit fast path
    // Overflow and underflow are treated differently: 1e400 is out of range, while 1e-400 is read
    // as 0.0. Size is judged on digits and exponent together: 400 zeros after the point followed
    // by 1e401 is 10^-401 * 10^401 = 1, and a zero stays zero under an exponent of any length.
    // Hexadecimal numbers, inf and nan, which strtod accepts, are not numbers here.
    const Case cases[] = {
        {"1", NumberRead::Read, 1.0},
        {"-2.5", NumberRead::Read, -2.5},
        {"+.5", NumberRead::Read, 0.5},
        {"5.", NumberRead::Read, 5.0},
        {"-.5e-1", NumberRead::Read, -0.05},
        {"1E+2", NumberRead::Read, 100.0},
        {"1e0000000000000000000000000000002", NumberRead::Read, 100.0},
        {"0e99999999999999999999", NumberRead::Read, 0.0},
        {"1e-400", NumberRead::Read, 0.0},
        {"4.9e-324", NumberRead::Read, 4.9e-324},
        {"1234567890123456789", NumberRead::Read, 1234567890123456789.0},
        {twentyDigits, NumberRead::Read, 12345678901234567890.0},
        {"0." + std::string(400, '0') + "1e401", NumberRead::Read, 1.0},
        {std::string(1000, '0') + "3.25", NumberRead::Read, 3.25},
        // 2^-1074 / 2 (half the smallest subnormal) plus a trailing 1 far out
        // rounds up to the smallest subnormal: every digit counts.
        {"2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591327667236328125000000000001e-324", NumberRead::Read, 4.9406564584124654e-324},
        {"1e400", NumberRead::OutOfRange, 0.0},
        {"-1e400", NumberRead::OutOfRange, 0.0},
        {"", NumberRead::NotANumber, 0.0},
        {".", NumberRead::NotANumber, 0.0},
        {"e5", NumberRead::NotANumber, 0.0},
        {"1e", NumberRead::NotANumber, 0.0},
        {"1e+", NumberRead::NotANumber, 0.0},
        {"+-1", NumberRead::NotANumber, 0.0},
        {"--1", NumberRead::NotANumber, 0.0},
        {"1.5x", NumberRead::NotANumber, 0.0},
        {"1..5", NumberRead::NotANumber, 0.0},
        {"0x1p3", NumberRead::NotANumber, 0.0},
        {"0x10", NumberRead::NotANumber, 0.0},
        {"inf", NumberRead::NotANumber, 0.0},
        {"-infinity", NumberRead::NotANumber, 0.0},
        {"nan", NumberRead::NotANumber, 0.0},
        {"1,5", NumberRead::NotANumber, 0.0},
    };
    for (const Case& c : cases) {
        double value = -12345.0;
        // Some tokens run to more than a thousand characters, so the failure message shows the
        // first 60.
        EXPECT_EQ(ReadRealValue(c.token, value), c.read) << "'" << c.token.substr(0, 60) << "'";
        if (c.read == NumberRead::Read) {
            EXPECT_EQ(value, c.value) << "'" << c.token.substr(0, 60) << "'";
        }
    }
}

// A graph Laplacian of integers: negative entries off the diagonal.
TEST(MatrixMarketMatrix, IntegerFilesTakeNegativeValues)
{
    MatrixMarketMatrix m;
    const MatrixMarketStatus status = ParseMatrixMarketMatrix(
        "%%MatrixMarket matrix coordinate integer symmetric\n3 3 5\n1 1 2\n2 1 -1\n2 2 +2\n3 2 -0000000000000000001\n"
        "3 3 1\n",
        m);
    ASSERT_TRUE(status.Ok()) << status.Describe("text");
    // The entry written "-0000000000000000001" has to arrive as -1.0 in column 3, next to the
    // diagonal 1.0: its length comes from leading zeros only.
    ExpectColumns(m, Columns{{0, 1, 3, 5}, {1, 1, 2, 2, 3}, {2.0, -1.0, 2.0, -1.0, 1.0}}, "integer Laplacian");
    DenseColumns b;
    ASSERT_TRUE(ParseMatrixMarketArray("%%MatrixMarket matrix array integer general\n2 1\n-3\n+4\n", b).Ok());
    EXPECT_EQ(b.values, (std::vector<double>{-3.0, 4.0}));
    // One sign is allowed, not two, and the message quotes the token as it stands in the file.
    const MatrixMarketStatus twoSigns = ParseMatrixMarketMatrix(
        "%%MatrixMarket matrix coordinate integer symmetric\n1 1 1\n1 1 +-1\n", m);
    EXPECT_EQ(twoSigns.Describe("a"), "a:3: expected an integer value, found '+-1'");
}

// The same text read through buffers of every small size and the default
// one gives the same matrix or the same status: tokens and line ends that a
// buffer cuts are read whole.
TEST(MatrixMarketMatrix, EveryBufferSizeReadsTheSame)
{
    // Chosen for the places where a cut can hurt: between CR and LF, after a CR that ends the line
    // by itself, inside a long number, inside a faulty token that must be quoted whole, and at an
    // end of text without a line end. The general file lacks a mirror entry, so the line kept for
    // a late refusal is compared as well.
    const std::string texts[] = {
        "%%MatrixMarket matrix coordinate real symmetric\r\n% c\r\n4 4 7\r\n1 1 4\r\n2 1 1\r\n4 1 2\r\n2 2 5\r\n"
        "3 2 3\r\n3 3 6\r\n4 4 70e-1\r\n",
        "%%MatrixMarket matrix coordinate real symmetric\r% CR alone\r4 4 7\r1 1 4\r2 1 1\r4 1 2\r2 2 5\r3 2 3\r"
        "3 3 6\r4 4 7",
        "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1\n2 2 1.000000000000000000000000000000001\n",
        "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1\n2 2 1.5x\n",
        "%%MatrixMarket matrix coordinate integer general\n2 2 3\n1 1 1\n2 2 1\n2 1 1\n",
        "%%MatrixMarket matrix coordinate pattern symmetric\n3 3 2\n2 1\n3 2\n% trailing comment",
    };
    for (const std::string& text : texts) {
        MatrixMarketMatrix reference;
        const MatrixMarketStatus expected = ParseMatrixMarketMatrix(text, reference);
        // The banner word has 14 characters, so none of these buffers can hold it whole. With 1
        // byte, every pair of neighbouring characters is cut, CR and LF included.
        for (std::size_t bytes = 1; bytes <= 12; ++bytes) {
            MatrixMarketReadOptions options;
            options.bufferBytes = bytes;
            MatrixMarketMatrix m;
            const MatrixMarketStatus status = ParseMatrixMarketMatrix(text, m, options);
            // Comparing descriptions covers success and failure alike, with the line and the
            // quoted token; for texts that are refused, the arrays compared below must agree too.
            EXPECT_EQ(status.Describe("a"), expected.Describe("a")) << bytes << " bytes: " << text;
            EXPECT_EQ(m.colptr, reference.colptr) << bytes << " bytes: " << text;
            EXPECT_EQ(m.rowind, reference.rowind) << bytes << " bytes: " << text;
            EXPECT_EQ(m.values, reference.values) << bytes << " bytes: " << text;
        }
    }
}

TEST(MatrixMarketMatrix, LineEndsOfEveryKindAreRead)
{
    for (const char* end : {"\n", "\r\n", "\r"}) {
        std::string text = "%%MatrixMarket matrix coordinate real symmetric" + std::string(end) + "% c" + end +
                           "2 2 3" + end + "1 1 4" + end + "2 1 1" + end + "2 2 x" + end;
        MatrixMarketMatrix m;
        const MatrixMarketStatus status = ParseMatrixMarketMatrix(text, m);
        EXPECT_EQ(status.Describe("a"), "a:6: expected a finite real value, found 'x'") << "line end " << int(end[0]);
    }
}

TEST(MatrixMarketMatrix, WhatIsFoundIsNamedInAShortClip)
{
    using namespace std::string_literals;
    // A word of 1 MiB, far beyond the limit of 4096 characters and, together with the text around
    // it, longer than the larger buffer used below.
    const std::string longWord(1 << 20, 'w');
    struct Case {
        std::string what;
        std::string text;
        std::string description;
    };
    // The s suffix makes a std::string of the full length; without it, the texts with a NUL byte
    // would end at that byte. Bytes that cannot be shown are described by name or code, and they
    // end the token before them: in "1 1" followed by 0x1b the column index is still read, and the
    // fault lies with the value.
    const Case cases[] = {
        {"a NUL byte in a data line", "%%MatrixMarket matrix coordinate real symmetric\n1 1 1\n1 1 4\0\n"s,
         "a:3: expected end of line after entry (1, 1), found a NUL byte"},
        {"a NUL byte for a value", "%%MatrixMarket matrix coordinate real symmetric\n1 1 1\n1 1 \0\n"s,
         "a:3: expected a finite real value, found a NUL byte"},
        {"a control character", "%%MatrixMarket matrix coordinate real symmetric\n1 1 1\n1 1\x1b\n",
         "a:3: expected a finite real value, found the control character 0x1b"},
        {"NUL bytes only", std::string(64, '\0'), "a:1: expected the banner '%%MatrixMarket', found a NUL byte"},
        // Refused once 4096 bytes of the token are read, however long it is.
        {"a long header word", "%%MatrixMarket matrix " + longWord + " real symmetric\n1 1 1\n1 1 1\n",
         "a:1: expected a format ('coordinate' or 'array'), found a token of more than 4096 characters, '" +
             std::string(40, 'w') + "...'"},
        {"a long banner", longWord + "\n", "a:1: expected the banner '%%MatrixMarket', found a token of more than "
                                              "4096 characters, '" + std::string(40, 'w') + "...'"},
        {"a long value", "%%MatrixMarket matrix coordinate real symmetric\n1 1 1\n1 1 " + longWord + "\n",
         "a:3: expected a finite real value, found a token of more than 4096 characters, '" +
             std::string(40, 'w') + "...'"},
    };
    for (const Case& c : cases) {
        // With 7 bytes a long token is put together from many pieces, with 1 MiB its first 4096
        // characters can lie in one buffer; the message must be the same.
        for (std::size_t bytes : {std::size_t(7), std::size_t(1) << 20}) {
            MatrixMarketReadOptions options;
            options.bufferBytes = bytes;
            MatrixMarketMatrix m;
            EXPECT_EQ(ParseMatrixMarketMatrix(c.text, m, options).Describe("a"), c.description) << c.what;
        }
    }
}

// A symmetric positive definite matrix needs each diagonal entry, so a file with fewer entries
// than rows can be refused from its size line, before arrays of the declared order are needed. The
// second text has no data at all and still gets this answer, not one about the end of the file.
TEST(MatrixMarketMatrix, DeclaredSizesAreRefusedBeforeTheDataWhenTheyCannotHold)
{
    struct Case {
        const char* what;
        const char* text;
        MatrixMarketProblem problem;
        const char* description;
    };
    const Case cases[] = {
        {"huge order, one entry", "%%MatrixMarket matrix coordinate real symmetric\n2147483646 2147483646 1\n1 1 1\n",
         MatrixMarketProblem::NotPositiveDefinite,
         "a:2: the file lists 1 entry for 2147483646 rows: it cannot hold every diagonal entry, so the matrix cannot "
         "be positive definite"},
        {"integer general", "%%MatrixMarket matrix coordinate integer general\n3 3 2\n",
         MatrixMarketProblem::NotPositiveDefinite,
         "a:2: the file lists 2 entries for 3 rows: it cannot hold every diagonal entry, so the matrix cannot be "
         "positive definite"},
        {"count past 10^18", "%%MatrixMarket matrix coordinate real symmetric\n2 2 10000000000000000000\n",
         MatrixMarketProblem::Malformed,
         "a:2: expected the number of entries (below 10^18), found '10000000000000000000'"},
        // More entries than places may be listed (repeats are summed): the
        // count reserves nothing, and the text ends long before it.
        {"more entries than places", "%%MatrixMarket matrix coordinate real symmetric\n3 3 1000000000000\n1 1 1\n",
         MatrixMarketProblem::Malformed, "a:3: expected entry 2 of 1000000000000, found end of file"},
    };
    for (const Case& c : cases) {
        MatrixMarketMatrix m;
        const MatrixMarketStatus status = ParseMatrixMarketMatrix(c.text, m);
        EXPECT_EQ(status.problem, c.problem) << c.what;
        EXPECT_EQ(status.Describe("a"), c.description) << c.what;
    }
}

// A positive definite matrix has only positive diagonal entries, so a single bad one settles the
// matter without factoring. A zero or negative entry is reported with its line, while a missing
// one has none to report. "-0" counts as zero and not as negative.
TEST(MatrixMarketMatrix, DiagonalsThatCannotBePositiveDefiniteAreNamed)
{
    struct Case {
        const char* what;
        const char* text;
        const char* description;
    };
    const Case cases[] = {
        {"missing", "%%MatrixMarket matrix coordinate real symmetric\n3 3 3\n1 1 1\n3 2 1\n3 3 1\n",
         "a: there is no diagonal entry (2, 2), so the matrix cannot be positive definite"},
        {"zero", "%%MatrixMarket matrix coordinate real symmetric\n3 3 4\n1 1 1\n3 2 1\n% c\n2 2 0.0\n3 3 1\n",
         "a:6: the diagonal entry (2, 2) is zero, so the matrix is not positive definite"},
        {"negative", "%%MatrixMarket matrix coordinate integer general\n2 2 2\n2 2 -3\n1 1 1\n",
         "a:3: the diagonal entry (2, 2) is negative, so the matrix is not positive definite"},
        {"negative zero", "%%MatrixMarket matrix coordinate real symmetric\n1 1 1\n1 1 -0\n",
         "a:3: the diagonal entry (1, 1) is zero, so the matrix is not positive definite"},
    };
    for (const Case& c : cases) {
        MatrixMarketMatrix m;
        const MatrixMarketStatus status = ParseMatrixMarketMatrix(c.text, m);
        EXPECT_EQ(status.problem, MatrixMarketProblem::NotPositiveDefinite) << c.what;
        EXPECT_EQ(status.Describe("a"), c.description) << c.what;
    }
}

TEST(MatrixMarketMatrix, ReadingStopsAtTheLimitOfBytes)
{
    const std::string text = "%%MatrixMarket matrix coordinate real symmetric\n1 1 1\n1 1 4\n";
    struct Case {
        long long maxBytes;
        bool read;
    };
    // The limit is inclusive: a text of exactly maxBytes is read. One byte less is refused,
    // although only the final line end would be cut off and the entries before it are complete.
    for (const Case c : {Case{static_cast<long long>(text.size()), true}, Case{static_cast<long long>(text.size()) - 1, false},
                         Case{10, false}}) {
        // A buffer far smaller than the text and one far larger, so the limit has to hold whether
        // it is met after many reads or within the first.
        for (std::size_t bytes : {std::size_t(3), std::size_t(1) << 20}) {
            MatrixMarketReadOptions options;
            options.maxBytes = c.maxBytes;
            options.bufferBytes = bytes;
            MatrixMarketMatrix m;
            const MatrixMarketStatus status = ParseMatrixMarketMatrix(text, m, options);
            if (c.read) {
                EXPECT_TRUE(status.Ok()) << c.maxBytes << ": " << status.Describe("a");
            } else {
                EXPECT_EQ(status.problem, MatrixMarketProblem::TooLong) << c.maxBytes;
                EXPECT_EQ(status.Describe("a"), "a: the input is longer than " + std::to_string(c.maxBytes) +
                                                    " bytes, the most that is read");
            }
        }
    }
    // A fault before the limit is the text's own, however much was read ahead.
    for (std::size_t bytes : {std::size_t(1), std::size_t(1) << 20}) {
        // The misspelt banner word is 13 characters long and so ends before the limit of 20. Its
        // fault must be reported in place of the limit, also with the large buffer, which could
        // take in the whole text at once.
        MatrixMarketReadOptions options;
        options.maxBytes = 20;
        options.bufferBytes = bytes;
        MatrixMarketMatrix m;
        EXPECT_EQ(ParseMatrixMarketMatrix("%%MatrixMarkt matrix coordinate real symmetric\n1 1 1\n1 1 4\n", m, options)
                      .Describe("a"),
                  "a:1: expected the banner '%%MatrixMarket', found '%%MatrixMarkt'")
            << bytes;
    }
}

TEST(MatrixMarketArray, CoordinateFilesAreReadAsDenseColumns)
{
    // Entry (i, j) goes to values[(j - 1) * rows + (i - 1)]: with 3 rows, (1, 2) lands at 3 and
    // (3, 2) at 5. Places that are not listed hold 0.0.
    DenseColumns a;
    const MatrixMarketStatus status = ParseMatrixMarketArray(
        "%%MatrixMarket matrix coordinate real general\n3 2 3\n2 1 2.5\n1 2 -1\n3 2 4\n", a);
    ASSERT_TRUE(status.Ok()) << status.Describe("b");
    EXPECT_EQ(a.rows, 3);
    EXPECT_EQ(a.columns, 2);
    EXPECT_EQ(a.values, (std::vector<double>{0.0, 2.5, 0.0, -1.0, 0.0, 4.0}));
    EXPECT_EQ(a.repeatedEntries, 0);
    // An entry listed more than once holds the sum, as scipy reads it.
    const MatrixMarketStatus summed = ParseMatrixMarketArray(
        "%%MatrixMarket matrix coordinate real general\n3 2 5\n2 1 2\n1 2 -1\n3 2 4\n2 1 0.5\n2 1 0\n", a);
    ASSERT_TRUE(summed.Ok()) << summed.Describe("b");
    EXPECT_EQ(a.values, (std::vector<double>{0.0, 2.5, 0.0, -1.0, 0.0, 4.0}));
    // Entry (2, 1) is listed three times, which makes 2 repeats; the one with value 0 counts like
    // the others. The values are the same as before because 2 + 0.5 + 0 is 2.5.
    EXPECT_EQ(a.repeatedEntries, 2);
    MatrixMarketReadOptions options;
    // Tells the reader how many rows the array must have, so a right-hand side that does not fit
    // the matrix is refused at its size line, in either format.
    options.arrayRows = 2;
    for (const char* text : {"%%MatrixMarket matrix coordinate real general\n3 1 0\n",
                             "%%MatrixMarket matrix array real general\n3 1\n1\n2\n3\n"}) {
        EXPECT_EQ(ParseMatrixMarketArray(text, a, options).Describe("b"),
                  "b:2: the array is 3 x 1; expected 2 rows, the order of the matrix")
            << text;
    }
}

TEST(MatrixMarketReaders, DeclaredSizesBeyondTheMemoryLimitAreRefusedBeforeTheData)
{
    MatrixMarketReadOptions options;
    // Sets 1 GiB for the refusals below; the limit is lowered to 1 MiB before the reads that have
    // to succeed.
    options.maxMemoryBytes = 1LL << 30;
    DenseColumns a;
    // Three lines that would make a dense array of 5 GB.
    MatrixMarketStatus status = ParseMatrixMarketArray(
        "%%MatrixMarket matrix coordinate integer general\n311628958 2 1\n1 1 -7\n", a, options);
    EXPECT_EQ(status.problem, MatrixMarketProblem::OutOfMemory);
    // 311628958 * 2 values of 8 bytes are 4986063328 bytes, or 4.6 GiB after dividing by 2^30.
    EXPECT_EQ(status.Describe("b"), "b: the array of 311628958 x 2 values needs 4.6 GiB, more than the 1 GiB of "
                                    "memory reading may take");
    EXPECT_TRUE(a.values.empty());
    // The entries are read before the array is made, so a short file that
    // cannot hold its entries is refused for them, whatever it declares.
    status = ParseMatrixMarketArray("%%MatrixMarket matrix coordinate real general\n4 500000000 1\n1 1 1\n2 2 2\n",
                                    a, options);
    EXPECT_EQ(status.Describe("b"), "b:4: expected end of file after 1 entry, found '2'");
    // A pattern gets every diagonal entry, so one entry may declare a large order.
    MatrixMarketMatrix m;
    status = ParseMatrixMarketMatrix("%%MatrixMarket matrix coordinate pattern symmetric\n200000000 200000000 1\n1 1\n",
                                     m, options);
    // Each of the 200000000 columns gets a diagonal entry, so the row indices and values alone, at
    // 4 and 8 bytes each, come to 2.4 GB against the limit of about 1.07 GB.
    EXPECT_EQ(status.problem, MatrixMarketProblem::OutOfMemory);
    EXPECT_EQ(m.Nonzeros(), 0);
    // Within the limit both read.
    options.maxMemoryBytes = 1LL << 20;
    // 1000 x 10 values take 80000 bytes, well inside 1 MiB. A coordinate file with no entries is
    // accepted and gives an array of zeros.
    EXPECT_TRUE(ParseMatrixMarketArray("%%MatrixMarket matrix coordinate real general\n1000 10 0\n", a, options).Ok());
    EXPECT_EQ(a.values, std::vector<double>(10000, 0.0));
    EXPECT_TRUE(
        ParseMatrixMarketMatrix("%%MatrixMarket matrix coordinate pattern symmetric\n1000 1000 1\n1 1\n", m, options)
            .Ok());
    EXPECT_EQ(m.n, 1000);
}

}  // namespace
