#include "MatrixMarket.h"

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

struct Columns {
    std::vector<int> colptr;
    std::vector<int> rowind;
    std::vector<double> values;
};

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

TEST(MatrixMarketMatrix, SymmetricFilesGiveTheUpperTriangleWithTheDiagonalLast)
{
    struct Case {
        const char* what;
        const char* text;
    };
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
        ASSERT_TRUE(status.Ok()) << c.what << ": " << status.Describe("text");
        EXPECT_EQ(m.n, 4) << c.what;
        EXPECT_FALSE(m.laplacianOfPattern) << c.what;
        ExpectColumns(m, Example, c.what);
    }
}

TEST(MatrixMarketMatrix, PatternBecomesGraphLaplacianPlusIdentity)
{
    // Path 1-2-3 and the edge 1-3 (a triangle), plus node 4 joined to 3:
    // degrees 2, 2, 3, 1.
    const Columns expected = {
        {0, 1, 3, 6, 8},
        {1, 1, 2, 1, 2, 3, 3, 4},
        {3.0, -1.0, 3.0, -1.0, -1.0, 4.0, -1.0, 2.0},
    };
    struct Case {
        const char* what;
        const char* text;
    };
    const Case cases[] = {
        {"without diagonal entries",
         "%%MatrixMarket matrix coordinate pattern symmetric\n4 4 4\n2 1\n3 1\n3 2\n4 3\n"},
        {"with diagonal entries, which are ignored",
         "%%MatrixMarket matrix coordinate pattern symmetric\n4 4 6\n1 1\n2 1\n3 1\n3 2\n4 4\n4 3\n"},
        {"general pattern",
         "%%MatrixMarket matrix coordinate pattern general\n4 4 9\n"
         "2 1\n1 2\n3 1\n1 3\n3 2\n2 3\n4 3\n3 4\n2 2\n"},
    };
    for (const Case& c : cases) {
        MatrixMarketMatrix m;
        const MatrixMarketStatus status = ParseMatrixMarketMatrix(c.text, m);
        ASSERT_TRUE(status.Ok()) << c.what << ": " << status.Describe("text");
        EXPECT_TRUE(m.laplacianOfPattern) << c.what;
        EXPECT_EQ(m.field, "pattern") << c.what;
        ExpectColumns(m, expected, c.what);
    }
}

TEST(MatrixMarketMatrix, MalformedTextNamesTheLineAndWhatWasExpected)
{
    struct Case {
        const char* what;
        const char* text;
        long long line;
        const char* expected;  // a part of status.expected
        const char* found;
    };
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
        {"value on a pattern line", "%%MatrixMarket matrix coordinate pattern symmetric\n2 2 1\n2 1 1\n", 3,
         "end of line", "'1'"},
        {"too few entries", "%%MatrixMarket matrix coordinate real symmetric\n2 2 3\n1 1 1\n2 2 1\n", 4,
         "entry 3 of 3", "end of file"},
        {"too many entries", "%%MatrixMarket matrix coordinate real symmetric\n2 2 1\n1 1 1\n2 2 1\n", 4,
         "end of file after 1 entries", "'2'"},
    };
    for (const Case& c : cases) {
        MatrixMarketMatrix m;
        const MatrixMarketStatus status = ParseMatrixMarketMatrix(c.text, m);
        EXPECT_EQ(status.problem, MatrixMarketProblem::Malformed) << c.what;
        EXPECT_EQ(status.line, c.line) << c.what;
        EXPECT_NE(status.expected.find(c.expected), std::string::npos) << c.what << ": " << status.expected;
        EXPECT_EQ(status.found, c.found) << c.what;
        EXPECT_EQ(m.Nonzeros(), 0) << c.what;
    }
}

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
        {"missing diagonal", "%%MatrixMarket matrix coordinate real symmetric\n3 3 3\n1 1 1\n3 2 1\n3 3 1\n", 0,
         "no diagonal entry (2, 2)"},
        {"repeated entry", "%%MatrixMarket matrix coordinate real symmetric\n2 2 4\n1 1 1\n2 1 1\n2 2 1\n2 1 3\n",
         6, "entry (1, 2) appears more than once"},
        {"entry in both triangles of a symmetric file",
         "%%MatrixMarket matrix coordinate real symmetric\n2 2 4\n1 1 1\n1 2 1\n2 2 1\n2 1 1\n", 6,
         "entry (1, 2) appears more than once"},
        {"general without mirror entry",
         "%%MatrixMarket matrix coordinate real general\n3 3 4\n1 1 1\n2 2 1\n3 1 1\n3 3 1\n", 5,
         "entry (3, 1) has no mirror entry (1, 3)"},
        {"general with an unequal mirror",
         "%%MatrixMarket matrix coordinate real general\n2 2 4\n1 1 1\n1 2 0.5\n2 2 1\n2 1 0.25\n", 6,
         "entry (2, 1) differs from its mirror entry (1, 2)"},
        {"general repeated below the diagonal",
         "%%MatrixMarket matrix coordinate pattern general\n2 2 3\n2 1\n1 2\n2 1\n", 5,
         "entry (2, 1) appears more than once"},
    };
    for (const Case& c : cases) {
        MatrixMarketMatrix m;
        const MatrixMarketStatus status = ParseMatrixMarketMatrix(c.text, m);
        EXPECT_EQ(status.problem, MatrixMarketProblem::Unsuitable) << c.what << ": " << status.Describe("text");
        EXPECT_EQ(status.line, c.line) << c.what;
        EXPECT_NE(status.reason.find(c.reason), std::string::npos) << c.what << ": " << status.reason;
    }
}

TEST(MatrixMarketMatrix, DescribeGivesOneLineWithPathAndLine)
{
    MatrixMarketMatrix m;
    const MatrixMarketStatus malformed =
        ParseMatrixMarketMatrix("%%MatrixMarket matrix coordinate real symmetric\n2 2 1\n7 1 1\n", m);
    EXPECT_EQ(malformed.Describe("a.mtx"), "a.mtx:3: expected a row index between 1 and 2, found '7'");
    const MatrixMarketStatus unsuitable =
        ParseMatrixMarketMatrix("%%MatrixMarket matrix coordinate real symmetric\n2 2 1\n1 1 1\n", m);
    EXPECT_EQ(unsuitable.Describe("a.mtx"),
              "a.mtx: there is no diagonal entry (2, 2), so the matrix cannot be positive definite");
}

// A plain reader for the bundled files, independent of the one under test:
// iostreams, a dense matrix, both triangles filled.
std::vector<double> DenseByStream(const std::string& path, int& n, bool& pattern)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    pattern = line.find("pattern") != std::string::npos;
    while (std::getline(in, line) && line[0] == '%') {
    }
    std::istringstream size(line);
    long long entries = 0;
    size >> n >> n >> entries;
    std::vector<double> dense(static_cast<std::size_t>(n) * n, 0.0);
    std::vector<int> degree(n, 0);
    for (long long k = 0; k < entries; ++k) {
        int i = 0;
        int j = 0;
        double v = 0.0;
        in >> i >> j;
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
        for (int i = 0; i < n; ++i) {
            dense[i * static_cast<std::size_t>(n) + i] = degree[i] + 1.0;
        }
    }
    return dense;
}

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
        ASSERT_EQ(m.colptr.size(), static_cast<std::size_t>(n) + 1) << name;
        EXPECT_EQ(m.colptr[0], 0) << name;
        std::vector<double> rebuilt(dense.size(), 0.0);
        for (int j = 0; j < n; ++j) {
            ASSERT_LT(m.colptr[j], m.colptr[j + 1]) << name << " column " << j + 1;
            EXPECT_EQ(m.rowind[m.colptr[j + 1] - 1], j + 1) << name << ": diagonal last in column " << j + 1;
            for (int p = m.colptr[j]; p < m.colptr[j + 1]; ++p) {
                const int i = m.rowind[p];
                ASSERT_TRUE(i >= 1 && i <= j + 1) << name;
                if (p > m.colptr[j]) {
                    EXPECT_LT(m.rowind[p - 1], i) << name << ": rows ascending in column " << j + 1;
                }
                rebuilt[(i - 1) * static_cast<std::size_t>(n) + j] = m.values[p];
                rebuilt[j * static_cast<std::size_t>(n) + (i - 1)] = m.values[p];
            }
        }
        EXPECT_EQ(rebuilt, dense) << name;
    }
}

TEST(MatrixMarketMatrix, UnreadableFileSaysSo)
{
    struct Case {
        std::string path;
        std::string reason;
    };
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

TEST(MatrixMarketMatrix, ProgressLineForFilesAboveTheThreshold)
{
    const std::string path = std::string(ZEVRA_TEST_DATA) + "/bcsstk01.mtx";
    struct Case {
        long long threshold;
        bool shown;
    };
    for (const Case c : {Case{0, true}, Case{1LL << 40, false}}) {
        std::FILE* sink = std::tmpfile();
        ASSERT_NE(sink, nullptr);
        MatrixMarketReadOptions options;
        options.progress = sink;
        options.progressBytes = c.threshold;
        MatrixMarketMatrix m;
        ASSERT_TRUE(ReadMatrixMarketMatrix(path, m, options).Ok());
        std::rewind(sink);
        char buffer[4096] = {};
        const std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, sink);
        std::fclose(sink);
        const std::string shown(buffer, length);
        if (c.shown) {
            EXPECT_NE(shown.find("reading " + path), std::string::npos) << shown;
            EXPECT_NE(shown.find("parsing 100%"), std::string::npos) << shown;
            EXPECT_EQ(shown.back(), '\n');
        } else {
            EXPECT_EQ(shown, "");
        }
    }
}

TEST(MatrixMarketMatrix, DamagedTextIsReadOrRefusedOnALineOfTheFile)
{
    // Random damage to a real file: every outcome must be a matrix in the
    // input format or a status that points into the file.
    std::ifstream in(std::string(ZEVRA_TEST_DATA) + "/bcsstk01.mtx");
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const long long lines = std::count(original.begin(), original.end(), '\n') + 1;
    const std::uint32_t seed = 1234;
    std::mt19937 random(seed);
    const char alphabet[] = "0123456789 \n\t.-+eE%x";
    for (int trial = 0; trial < 300; ++trial) {
        std::string text = original;
        const int damage = 1 + static_cast<int>(random() % 4);
        for (int d = 0; d < damage; ++d) {
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text[at] = alphabet[random() % (sizeof alphabet - 1)];
                break;
            case 1:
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
            ASSERT_EQ(m.colptr.size(), static_cast<std::size_t>(m.n) + 1) << "seed " << seed << ", trial " << trial;
            for (int j = 0; j < m.n; ++j) {
                ASSERT_EQ(m.rowind[m.colptr[j + 1] - 1], j + 1) << "seed " << seed << ", trial " << trial;
            }
        } else {
            EXPECT_GE(status.line, 0) << "seed " << seed << ", trial " << trial;
            EXPECT_LE(status.line, lines + 8) << "seed " << seed << ", trial " << trial;
            EXPECT_EQ(m.Nonzeros(), 0) << "seed " << seed << ", trial " << trial;
        }
    }
}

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

TEST(MatrixMarketArray, ProblemsAreNamed)
{
    struct Case {
        const char* what;
        const char* text;
        MatrixMarketProblem problem;
        long long line;
        const char* part;  // a part of the description
    };
    const Case cases[] = {
        {"coordinate file", "%%MatrixMarket matrix coordinate real general\n1 1 1\n1 1 1\n",
         MatrixMarketProblem::Unsuitable, 1, "needs 'array'"},
        {"symmetric array", "%%MatrixMarket matrix array real symmetric\n1 1\n1\n", MatrixMarketProblem::Unsuitable,
         1, "needs 'general'"},
        {"too few values", "%%MatrixMarket matrix array real general\n3 1\n1\n2\n", MatrixMarketProblem::Malformed, 4,
         "expected value 3 of 3, found end of file"},
        {"two values on a line", "%%MatrixMarket matrix array real general\n2 1\n1 2\n",
         MatrixMarketProblem::Malformed, 3, "expected end of line after one value, found '2'"},
        {"too many values", "%%MatrixMarket matrix array real general\n1 1\n1\n2\n", MatrixMarketProblem::Malformed, 4,
         "expected end of file after 1 values"},
        {"size beyond the file", "%%MatrixMarket matrix array real general\n100000 100000\n1\n",
         MatrixMarketProblem::Malformed, 2, "found 100000 x 100000"},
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
        EXPECT_TRUE(a.values.empty()) << c.what;
    }
}

TEST(MatrixMarketArray, WrittenNumbersReadBackBitForBit)
{
    DenseColumns a;
    a.rows = 4;
    a.columns = 2;
    a.values = {0.1, 1.0 / 3.0, -0.0, DBL_MAX, DBL_MIN, 4.9e-324, -2.5e-310, 12345678901234567.0};
    const std::string path = ::testing::TempDir() + "zevra-array-roundtrip-" + std::to_string(getpid()) + ".mtx";
    ASSERT_TRUE(WriteMatrixMarketArray(path, a).Ok());
    DenseColumns back;
    const MatrixMarketStatus status = ReadMatrixMarketArray(path, back);
    ASSERT_TRUE(status.Ok()) << status.Describe(path);
    std::remove(path.c_str());
    ASSERT_EQ(back.rows, 4);
    ASSERT_EQ(back.columns, 2);
    ASSERT_EQ(back.values.size(), a.values.size());
    EXPECT_EQ(std::memcmp(back.values.data(), a.values.data(), a.values.size() * sizeof(double)), 0);
    EXPECT_EQ(FormatMatrixMarketArray(a).rfind("%%MatrixMarket matrix array real general\n4 2\n0.1\n", 0), 0u);
}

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

}  // namespace
