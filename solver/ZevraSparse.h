#pragma once

// ZEVRASparseSolver: sparse symmetric positive-definite systems A x = b by
// sparse Cholesky. Factor once with Factorize, then Solve or MultiSolve as
// often as needed; right-hand sides are overwritten with the solutions, in
// the caller's numbering. Hosts that factor many matrices of one pattern
// call Analyze once and Refactorize for each new set of values.
//
// Input matrix: the upper triangle of A by columns. colptr holds n+1 0-based
// offsets (colptr[0] = 0, colptr[n] = nnz); rowind holds 1-based row numbers,
// the off-diagonal rows of a column first (each smaller than the column) and
// the diagonal entry last; values runs parallel to rowind. A column lists
// its diagonal once: one listed again before the last entry gives 3 from
// Factorize, Analyze and Refactorize alike. The arrays are only read.
//
// Orderings are new-to-old permutations, 1-based: entry i is the caller's
// unknown that becomes unknown i of the factorization.
//
// Result codes: 0 success, 1 not positive definite, 2 memory could not be
// had, 3 invalid arguments or not factorized, -1 internal failure,
// 0x80004005 (E_FAIL) the object has no memory manager.
//
// The header is valid C++11.

#define ZEVRA_API __attribute__((visibility("default")))

class ZevraMemoryManager;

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
    // memory goes when the last object that uses it is destroyed or factors
    // anew. Objects that share a factorization may be used from different
    // threads at once, one thread per object, whatever each does; one object
    // must not be used from two threads at once.
    ZevraSparse(const ZevraSparse& other);
    ZevraSparse& operator=(const ZevraSparse& other);

    // Factors the matrix (format above). The caller's arrays are only read,
    // so objects on several threads may factor from one set of arrays at once.
    int Factorize(int n, int nnz, int* colptr, int* rowind, double* values);
    // Solves A x = b for one vector of at least Order() doubles, in place.
    int Solve(int length, double*& rhs);
    // Solves for rhsCount vectors at once; rhsList points to rhsCount pointers,
    // each to at least Order() doubles.
    int MultiSolve(int length, int rhsCount, char**& rhsList);

    // The ordering and the structure of L only: with ordering null the
    // multiple minimum degree ordering that Factorize computes, otherwise the
    // caller's permutation of 1..n (anything else gives 3). Only colptr and
    // rowind are read; afterwards the object is analysed, not factorized.
    int Analyze(int n, int nnz, int* colptr, int* rowind, const int* ordering);
    // The numeric factorization of a matrix whose entries all lie in the
    // analysed structure of L (the pattern of the analysis, or part of it),
    // with the analysed ordering and structure. For the analysed pattern
    // itself, the same factor, bit for bit, as Factorize gives for that
    // matrix; for a part of it, the factor Factorize gives for the analysed
    // pattern with zeros at the missing entries (Factorize of the smaller
    // pattern may choose another ordering or structure, and so other bits).
    // 3, with nothing changed, for another n, an entry outside the structure
    // or an object that was never analysed (a pattern that passed this check
    // is known again by a 64-bit fingerprint; a different one sharing it and
    // reaching outside gives -1). After a result 1 the analysis stays for
    // the next call.
    int Refactorize(int n, int nnz, int* colptr, int* rowind, double* values);
    // Refactorize of A + shift I: shift is added to each diagonal value as
    // it is loaded, so the factor is bit for bit that of Refactorize of the
    // matrix whose diagonal holds the sums. 3 also for a shift that is not
    // finite.
    int RefactorizeShifted(int n, int nnz, int* colptr, int* rowind, double* values, double shift);
    // After a Factorize or Refactorize that returned 1: the column of A
    // (1-based, caller's numbering) whose pivot was not positive; else 0.
    int FailedColumn() const;
    // log det A = 2 sum log L(j,j), summed in a fixed order; 3 when not factorized.
    int LogDeterminant(double& value) const;
    // Copies the ordering of the analysis (new to old, 1-based) into the first
    // Order() entries of ordering; 3 when not analysed or length < Order().
    int GetOrdering(int length, int* ordering) const;

    // A nested dissection ordering of the graph of the matrix given as to
    // Factorize (the values are not needed): ordering receives n entries, new
    // to old and 1-based, like the ordering the factorization keeps. Fills
    // less than minimum degree on large 2D and 3D problems. Deterministic.
    // Orders up to 2^29 - 1 = 536,870,911 unknowns (any nnz Factorize takes).
    // Returns 0, 3 for invalid arguments, 2 when memory cannot be had or n is
    // larger.
    static int NestedDissection(int n, int nnz, const int* colptr, const int* rowind, int* ordering);
    // Whether a nested dissection ordering may pay for a matrix of
    // storedEntries stored entries (the upper triangle, diagonal included)
    // whose analysis with minimum degree leaves factorEntries entries in L
    // (diagonal included) and `operations` operations (FactorOperations()):
    // true from 20 times the stored entries in L and 1000 operations per
    // entry of L, the marks of a 3D problem large enough that the
    // separators beat minimum degree in total time. A host that chooses
    // analyses with minimum degree, asks this, and only then analyses with
    // NestedDissection's ordering too, keeping the one with fewer
    // operations; the tool's and the Python module's "auto" do so.
    static bool NestedDissectionMayPay(long long storedEntries, long long factorEntries, double operations);

    int Order() const { return order; }
    bool IsFactorized() const { return factorized != 0; }
    bool IsAnalyzed() const;
    // Off-diagonal entries of L and compressed subscripts in use, once analysed.
    int FactorNonzeros() const;
    int SubscriptCount() const;
    // Floating-point operations of the numeric factorization for the analysed
    // structure, sum over columns of (entries including the diagonal)^2; 0
    // when not analysed.
    double FactorOperations() const;

    // Saved factorizations: the analysis (ordering, structure of L, the
    // pattern Analyze kept) and, when factorized, the factor, in a
    // documented, versioned little-endian format with a checksum
    // (SavedFactorization.h in the sources, and the README). SerializedSize
    // gives the bytes Serialize writes, 0 when the object was never
    // analysed. Serialize returns 3 for such an object, a null buffer or a
    // size below SerializedSize(); it only reads the object. Deserialize
    // makes the object the saved one: the next Solve, Refactorize or
    // Serialize gives the bits the saved object gives. Anything but a whole
    // saved factorization of this format (truncated, corrupted, another
    // version or kind, sizes that do not fit the buffer or each other, a
    // structure or ordering the kernels cannot use) gives 3, 2 when the
    // memory cannot be had, the object unchanged either way; it reads
    // nothing outside buffer[0 .. size - 1].
    long long SerializedSize() const;
    int Serialize(char* buffer, long long size) const;
    int Deserialize(const char* buffer, long long size);

    // The library's version, "major.minor.patch", as it was built.
    static const char* Version();

    // The parts of the factorization, for statistics and Gaussian models.
    // Each call gives 3, with nothing written, for invalid arguments or an
    // object that is not factorized; those that need scratch memory give 2
    // when it cannot be had.
    //
    // Convention: P A P^T = L L^T, L lower triangular with a positive
    // diagonal, P the permutation of the analysis: (P b)(i) = b(perm(i)),
    // perm the ordering GetOrdering gives (entry i is the caller's unknown
    // that becomes unknown i). Vectors are in the caller's numbering for
    // SystemA, for the input of SystemP and the output of SystemPt; in the
    // factor's numbering (that of L) everywhere else.
    //
    // Sampling: for z ~ N(0, I), x = P^T L^-T z ~ N(0, A^-1), because
    // cov(x) = P^T L^-T L^-1 P = (P^T L L^T P)^-1 = A^-1: SystemLt, then
    // SystemPt. Whitening: L^-1 P b (SystemP, then SystemL). With A a
    // covariance, x = P^T L z ~ N(0, A) (MultiplyFactor(SystemL), SystemPt).
    static constexpr int SystemA = 0;    // A x = b, as Solve
    static constexpr int SystemL = 1;    // L y = b
    static constexpr int SystemLt = 2;   // L^T y = b
    static constexpr int SystemD = 3;    // D y = b; a Cholesky factor's D is I (y = b)
    static constexpr int SystemLD = 4;   // L D y = b; as SystemL for a Cholesky factor
    static constexpr int SystemDLt = 5;  // D L^T y = b; as SystemLt for a Cholesky factor
    static constexpr int SystemP = 6;    // y = P b: caller's numbering to the factor's
    static constexpr int SystemPt = 7;   // y = P^T b: factor's numbering to the caller's

    // Solves one of the systems above in place for one vector (SolveSystem)
    // or rhsCount vectors (MultiSolveSystem, listed as for MultiSolve) of at
    // least Order() doubles; SystemA is Solve or MultiSolve. SystemL and
    // SystemLt are the forward and the backward pass of Solve, the same
    // operations in the same order, so SystemP, SystemL, SystemLt and
    // SystemPt one after another give Solve's result bit for bit. A single
    // vector is solved in place but for SystemP and SystemPt, which take n
    // doubles of scratch; several take rhsCount n, as MultiSolve does.
    int SolveSystem(int system, int length, double*& rhs);
    int MultiSolveSystem(int system, int length, int rhsCount, char**& rhsList);
    // y = L x (SystemL) or y = L^T x (SystemLt) in place, in the factor's
    // numbering; 3 for any other system.
    int MultiplyFactor(int system, int length, double*& vector);

    // diag(A^-1) in the caller's numbering, into the first Order() entries.
    int InverseDiagonal(int length, double* diagonal) const;
    // The entries of A^-1 on a pattern given as to Refactorize (upper
    // triangle, 0-based colptr, 1-based rows, the diagonal last in each
    // column), into values parallel to rowind. Every entry must lie in the
    // structure of L, as those of the analysed pattern do: 3 otherwise.
    //
    // Both compute Z = P A^-1 P^T on the structure of L by the recurrence of
    // Takahashi, Erisman and Tinney, columns j from n down to 1, R the rows
    // of column j: Z(R,j) = -Z(R,R) L(R,j) / L(j,j) and Z(j,j) = (1/L(j,j) -
    // L(R,j)^T Z(R,j)) / L(j,j). Every sum over R adds its terms one at a
    // time from 0.0, from the last row of R up, so the bits do not depend on
    // the machine. About twice the multiply-adds of the factorization. Work
    // memory, released on return: as many doubles as L holds, n more and 8
    // per entry of L's longest column, and 5 n ints; for a pattern other
    // than the analysed one also an int per entry, and while its entries are
    // located 2 more per entry.
    int SelectedInverse(int n, int nnz, const int* colptr, const int* rowind, double* values) const;

    // L by columns in the factor's numbering: colptr (Order() + 1 entries)
    // receives 0-based column pointers, rowind and values (FactorNonzeros()
    // + Order() entries each) the 1-based rows and the values, the diagonal
    // first in each column, the other rows increasing. 3 when L has more
    // than 2^31 - 1 entries.
    int GetFactor(int* colptr, int* rowind, double* values) const;

private:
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
