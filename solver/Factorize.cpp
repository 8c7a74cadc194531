#include "AnalysisSteps.h"
#include "InputCheck.h"
#include "NumericStep.h"
#include "ZevraMathKernel.h"
#include "ZevraSparse.h"

// Factors P A P^T = L L^T: the analysis (ordering and structure), then the
// numeric phase. Each phase takes its arrays from the manager as one
// allocation group; the permutation and the factor storage stay, the
// scratch groups are released as soon as their phase is over.
int ZevraSparse::Factorize(int n, int nnz, int* colptr, int* rowind, double* values)
{
    // Refuse what cannot be read safely before anything changes, so a
    // factorized object keeps its factor.
    const int refusal = CheckFactorArguments(n, nnz, colptr, rowind, values);
    if (refusal != Success) {
        return refusal;
    }
    int hookStatus = 0;
    ehaldb(&hookStatus, n, nnz, colptr);

    SolverFields self{manager, factorized, order, factorNonzeros, subscriptCount, perm, invPerm,
                      subscriptStart, subscripts, columnStart, factorValues, diagonal};
    const int result = AnalyzeStructure(self, n, nnz, colptr, rowind, nullptr, false);
    if (result != Success) {
        return result;
    }
    return FactorValues(self, colptr, rowind, values, 0.0);
}
