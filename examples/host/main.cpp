// A host application of ZEVRASparseSolver: builds the 5-point Laplacian of a
// grid (plus the identity, so it is positive definite), factors it once, and
// solves for one and then for three right-hand sides whose solutions are
// known. Exits with 0 when every solution is right to 1e-10.

#include "ZevraSparse.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The upper triangle by columns: 0-based column pointers, 1-based row
// numbers, the diagonal entry last in every column.
struct UpperTriangle {
    int n = 0;
    std::vector<int> colptr{0};
    std::vector<int> rowind;
    std::vector<double> values;
};

UpperTriangle GridLaplacianPlusIdentity(int side)
{
    UpperTriangle a;
    a.n = side * side;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int column = y * side + x + 1;
            if (y > 0) {
                a.rowind.push_back(column - side);
                a.values.push_back(-1.0);
            }
            if (x > 0) {
                a.rowind.push_back(column - 1);
                a.values.push_back(-1.0);
            }
            const int neighbours = (x > 0) + (x + 1 < side) + (y > 0) + (y + 1 < side);
            a.rowind.push_back(column);
            a.values.push_back(neighbours + 1.0);
            a.colptr.push_back(static_cast<int>(a.rowind.size()));
        }
    }
    return a;
}

// y = A x, both triangles taken from the upper one.
std::vector<double> Multiply(const UpperTriangle& a, const std::vector<double>& x)
{
    std::vector<double> y(a.n, 0.0);
    for (int j = 0; j < a.n; ++j) {
        for (int p = a.colptr[j]; p < a.colptr[j + 1]; ++p) {
            const int i = a.rowind[p] - 1;
            y[i] += a.values[p] * x[j];
            if (i != j) {
                y[j] += a.values[p] * x[i];
            }
        }
    }
    return y;
}

// max |u(i) - v(i)|, or NaN as soon as one difference is NaN.
double MaxDifference(const std::vector<double>& u, const std::vector<double>& v)
{
    double largest = 0.0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        const double difference = std::fabs(u[i] - v[i]);
        if (std::isnan(difference)) {
            return difference;
        }
        largest = std::fmax(largest, difference);
    }
    return largest;
}

}  // namespace

int main()
{
    UpperTriangle a = GridLaplacianPlusIdentity(40);
    ZevraSparse solver;
    const int factorized = solver.Factorize(a.n, static_cast<int>(a.rowind.size()), a.colptr.data(),
                                            a.rowind.data(), a.values.data());
    if (factorized != 0) {
        std::fprintf(stderr, "Factorize returned %d\n", factorized);
        return 1;
    }
    std::printf("factored the %d x %d grid Laplacian + I: nnz(L) = %d\n", 40, 40,
                solver.FactorNonzeros() + solver.Order());

    // One right-hand side: x = (1, 2, 3, ...).
    std::vector<double> expected(a.n);
    for (int i = 0; i < a.n; ++i) {
        expected[i] = i + 1.0;
    }
    std::vector<double> x = Multiply(a, expected);
    double* rhs = x.data();
    const int solved = solver.Solve(a.n, rhs);
    const double error = MaxDifference(x, expected);
    std::printf("Solve: result %d, max error %.2e\n", solved, error);

    // Three right-hand sides at once: x_k = k + 1 everywhere.
    std::vector<std::vector<double>> columns;
    std::vector<char*> list;
    for (int k = 0; k < 3; ++k) {
        columns.push_back(Multiply(a, std::vector<double>(a.n, k + 1.0)));
    }
    for (std::vector<double>& column : columns) {
        list.push_back(reinterpret_cast<char*>(column.data()));
    }
    char** rhsList = list.data();
    const int multiSolved = solver.MultiSolve(a.n, 3, rhsList);
    double multiError = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double columnError = MaxDifference(columns[k], std::vector<double>(a.n, k + 1.0));
        multiError = std::isnan(columnError) ? columnError : std::fmax(multiError, columnError);
    }
    std::printf("MultiSolve: result %d, max error %.2e\n", multiSolved, multiError);

    const bool right = solved == 0 && multiSolved == 0 && error < 1e-10 && multiError < 1e-10;
    std::printf("%s\n", right ? "host example: solutions are right" : "host example: FAILED");
    return right ? 0 : 1;
}
