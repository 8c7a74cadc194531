#pragma once

// ZEVRASparseSolver: sparse symmetric positive-definite systems A x = b by
// sparse Cholesky. Factor once with Factorize, then Solve or MultiSolve as
// often as needed; right-hand sides are overwritten with the solutions, in
// the caller's numbering.
//
// Input matrix: the upper triangle of A by columns. colptr holds n+1 0-based
// offsets (colptr[0] = 0, colptr[n] = nnz); rowind holds 1-based row numbers,
// the off-diagonal rows of a column first (each smaller than the column) and
// the diagonal entry last; values runs parallel to rowind.
//
// Result codes: 0 success, 1 not positive definite, 2 memory could not be
// had, 3 invalid arguments or not factorized, -1 internal failure,
// 0x80004005 (E_FAIL) the object has no memory manager.

#define ZEVRA_API __attribute__((visibility("default")))

class ZevraMemoryManager;
struct ZevraSparseInspector;

class ZEVRA_API ZevraSparse {
public:
    static constexpr int Success = 0;
    static constexpr int NotPositiveDefinite = 1;
    static constexpr int OutOfMemory = 2;
    static constexpr int InvalidArguments = 3;
    static constexpr int InternalFailure = -1;
    static constexpr int NoManager = -2147467259;  // 0x80004005, E_FAIL

    ZevraSparse();
    ~ZevraSparse();
    // Copies share the factorization (and its memory) with the source; the
    // memory goes when the last object that uses it is destroyed or factors anew.
    ZevraSparse(const ZevraSparse& other);
    ZevraSparse& operator=(const ZevraSparse& other);

    // Factors the matrix (format above). colptr is shifted in place during the
    // call and restored before it returns; rowind and values are only read.
    int Factorize(int n, int nnz, int* colptr, int* rowind, double* values);
    // Solves A x = b for one vector of at least Order() doubles, in place.
    int Solve(int length, double*& rhs);
    // Solves for rhsCount vectors at once; rhsList points to rhsCount pointers,
    // each to at least Order() doubles.
    int MultiSolve(int length, int rhsCount, char**& rhsList);

    int Order() const { return order; }
    bool IsFactorized() const { return factorized != 0; }
    int FactorNonzeros() const { return factorized != 0 ? factorNonzeros : 0; }
    int SubscriptCount() const { return factorized != 0 ? subscriptCount : 0; }

private:
    friend struct ZevraSparseInspector;

    void ReplaceManager();
    void DropManager();
    // The phases of Factorize; each returns a result code.
    int ComputeOrdering(const int* adjStart, const int* adjList, int adjacencyCount, int graphId,
                        int& subscriptEstimate);
    int ComputeStructure(int* adjStart, int* adjList, int graphId, int subscriptEstimate);
    int ComputeFactor(int* shiftedColptr, int* rowind, double* values);
    // Solves the rhsCount vectors that vectorAt(j) returns, in place.
    template <class VectorAt>
    int SolveInPlace(int rhsCount, VectorAt vectorAt);

    ZevraMemoryManager* manager;
    int factorized;
    int order;
    int factorNonzeros;
    int subscriptCount;
    int* perm;
    int* invPerm;
    int* subscriptStart;
    int* subscripts;
    int* columnStart;
    double* factorValues;
    double* diagonal;
};

// Marker export: returns 1.
extern "C" ZEVRA_API int VALKORIN_QXBV_INTERNAL_ZEVRASparseSolver();
