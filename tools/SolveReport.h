#pragma once

// The report zevra-solve prints after a solve.

#include <cstdio>
#include <string>

struct SolveReport {
    std::string matrixPath;
    std::string matrixKind;       // e.g. "real symmetric", "pattern symmetric as graph Laplacian + identity"
    int n = 0;
    long long storedNonzeros = 0;    // upper triangle with the diagonal: what Factorize is given
    long long factorNonzeros = 0;    // nnz(L), the diagonal included
    long long subscripts = 0;        // compressed row subscripts of L
    long long factorBytes = 0;       // bytes of the arrays that hold the factor
    std::string rhsSource;           // "b = A*1" or the --rhs file
    int rhsCount = 1;
    int repeats = 1;
    double readSeconds = 0.0;        // the matrix and the right-hand sides
    double factorizeSeconds = 0.0;   // best over the repeats
    double solveSeconds = 0.0;       // best over the repeats
    double residual = 0.0;           // largest over the right-hand sides
    bool errorAgainstOnes = false;   // b = A*1: maxError is max |x(i) - 1|
    double maxError = 0.0;
    std::string outPath;             // where the solution went, if anywhere
};

// Bytes held by a factor of order n with the given counts (factorNonzeros
// off the diagonal): perm and invPerm, columnStart and subscriptStart, the
// subscripts, the diagonal, and the values with their spare element.
long long FactorBytes(int n, int factorNonzeros, int subscriptCount);

void PrintSolveReport(std::FILE* out, const SolveReport& report);
