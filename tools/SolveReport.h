#pragma once

// The report zevra-solve prints: as text in two parts, the structure of the
// factor as soon as the analysis knows it (before the numeric
// factorization, which it lets the user foresee) and the results after the
// solves; or as one JSON object with the same fields at the end.

#include <cstdio>
#include <string>

// --engine mumps: MUMPS factored and solved, not the library.
struct EngineReport {
    std::string name;                    // "MUMPS 5.5.1"; empty: the library solved
    int ranks = 0;                       // MPI ranks
    std::string ordering;                // what MUMPS ordered with (INFOG(7)): "AMF", "given", ...
    long long memoryTotalMb = 0;         // INFOG(22): the factorization's memory, all ranks
    long long memoryLargestRankMb = 0;   // INFOG(21): on the rank that needed most
    double runSeconds = 0.0;             // mpirun started to the solutions back
};

struct SolveReport {
    std::string matrixPath;
    std::string matrixKind;          // e.g. "real symmetric", "pattern symmetric, solved as graph Laplacian + identity"
    int n = 0;
    long long storedNonzeros = 0;    // upper triangle with the diagonal: what Analyze is given
    std::string ordering;            // "mmd", "natural", "nd", "metis", "auto", or the ordering file
    std::string orderingChosen;      // auto: the method taken; otherwise empty
    double mmdOperations = -1.0;     // auto: the operations with either ordering,
    double ndOperations = -1.0;      // those with nd negative when auto did not try it
    long long factorNonzeros = 0;    // nnz(L), the diagonal included
    long long subscripts = 0;        // compressed row subscripts of L; -1: not known (MUMPS)
    double operations = 0.0;         // floating-point operations of the numeric factorization
    long long factorBytes = 0;       // bytes of the arrays that hold the factor
    std::string rhsSource;           // "b = A*1" or the --rhs file
    int rhsCount = 1;
    int repeats = 1;
    double readSeconds = 0.0;        // the matrix and the right-hand sides
    double orderingSeconds = -1.0;   // an ordering the tool computes or reads; -1: none
    double analyzeSeconds = 0.0;     // best over the repeats
    double factorSeconds = 0.0;      // Refactorize after Analyze, best over the repeats
    double solveSeconds = 0.0;       // best over the repeats
    int refactors = 0;               // --refactor: further Refactorize calls timed
    double refactorBestSeconds = 0.0;
    double refactorMeanSeconds = 0.0;
    double residual = 0.0;           // largest over the right-hand sides
    bool errorAgainstOnes = false;   // b = A*1: maxError is max |x(i) - 1|
    double maxError = 0.0;
    std::string outPath;             // where the solution went, if anywhere
    EngineReport engine;
    std::string inverseDiagonalPath;  // where diag(A^-1) went, if anywhere
    double inverseDiagonalSeconds = 0;
};

// Bytes held by a factor of order n with the given counts (factorNonzeros
// off the diagonal): perm and invPerm, columnStart and subscriptStart, the
// subscripts, the diagonal, and the values with their spare element.
long long FactorBytes(int n, int factorNonzeros, int subscriptCount);

// The text report: the part known after the analysis, then the rest.
void PrintStructureReport(std::FILE* out, const SolveReport& report);
void PrintResultReport(std::FILE* out, const SolveReport& report);
// The whole report as one JSON object on one line.
void PrintJsonReport(std::FILE* out, const SolveReport& report);
