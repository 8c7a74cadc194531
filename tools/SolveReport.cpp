#include "SolveReport.h"

long long FactorBytes(int n, int factorNonzeros, int subscriptCount)
{
    const long long order = n;
    const long long permutations = 2 * 4 * order;            // perm, invPerm
    const long long starts = 2 * 4 * (order + 1);             // columnStart, subscriptStart
    const long long subscripts = 4 * (subscriptCount + 1LL);  // subscripts
    const long long diagonal = 8 * order;                     // diagonal
    const long long values = 8 * (factorNonzeros + 1LL);      // factorValues
    return permutations + starts + subscripts + diagonal + values;
}

void PrintSolveReport(std::FILE* out, const SolveReport& r)
{
    const char* solver = r.rhsCount > 1 ? "MultiSolve" : "Solve";
    const std::string best = r.repeats > 1 ? " (best of " + std::to_string(r.repeats) + ")" : "";
    std::fprintf(out, "matrix            %s (%s)\n", r.matrixPath.c_str(), r.matrixKind.c_str());
    std::fprintf(out, "n                 %d\n", r.n);
    std::fprintf(out, "nnz(A)            %lld (upper triangle with the diagonal), %lld in the whole matrix\n",
                 r.storedNonzeros, 2 * r.storedNonzeros - r.n);
    std::fprintf(out, "nnz(L)            %lld (with the diagonal)\n", r.factorNonzeros);
    std::fprintf(out, "subscripts        %lld compressed row subscripts for %lld entries below the diagonal\n",
                 r.subscripts, r.factorNonzeros - r.n);
    std::fprintf(out, "factor bytes      %lld (%.2f MiB)\n", r.factorBytes, r.factorBytes / 1048576.0);
    std::fprintf(out, "right-hand sides  %d, %s\n", r.rhsCount, r.rhsSource.c_str());
    std::fprintf(out, "time reading      %.6f s\n", r.readSeconds);
    std::fprintf(out, "time Factorize    %.6f s%s\n", r.factorizeSeconds, best.c_str());
    std::fprintf(out, "time %-12s %.6f s%s\n", solver, r.solveSeconds, best.c_str());
    std::fprintf(out, "residual          %.3e  ||Ax-b|| / (||A|| ||x|| + ||b||), infinity norm%s\n", r.residual,
                 r.rhsCount > 1 ? ", largest over the right-hand sides" : "");
    if (r.errorAgainstOnes) {
        std::fprintf(out, "error             %.3e  max |x(i) - 1|\n", r.maxError);
    }
    if (!r.outPath.empty()) {
        std::fprintf(out, "solution          written to %s\n", r.outPath.c_str());
    }
}
