#pragma once

// Runs the sparse Cholesky kernels one after another on plain vectors, sized
// exactly, so that the sanitizers see any access outside an array.

#include "CholeskyKernels.h"
#include "SparseBlas.h"
#include "TestSupport.h"

#include <utility>
#include <vector>

// An off-diagonal entry stored in column `column` of the input format.
struct Entry {
    int row;
    int column;
    double value;
};

// The input format from off-diagonal entries, each stored in its column in the
// order listed, and the diagonal (stored last in every column).
UpperMatrix MatrixFromEntries(int n, const std::vector<Entry>& entries, const std::vector<double>& diagonal);
// The same for a pattern of (row, column) pairs: off-diagonal values -1, diagonal n.
UpperMatrix MatrixFromPairs(int n, const std::vector<std::pair<int, int>>& pairs);

// The symmetric adjacency structure of a matrix, as BuildAdjacency gives it.
struct Adjacency {
    int count = 0;
    std::vector<int> start;
    std::vector<int> list;
};

// The factor storage, filled phase by phase, with each phase's status.
struct KernelFactor {
    int n = 0;
    std::vector<int> perm;
    std::vector<int> invPerm;
    std::vector<int> columnStart;
    std::vector<int> subscriptStart;
    std::vector<int> subscripts;
    int factorNonzeros = 0;
    int subscriptCount = 0;
    std::vector<double> factorValues;
    std::vector<double> diagonal;
    int symbolicStatus = -99;
    int loadStatus = -99;
    int numericStatus = -99;

    // Row numbers of the off-diagonal entries of column k (1-based), in storage order.
    std::vector<int> Rows(int k) const;
    // Values of the off-diagonal entries of column k, in storage order.
    std::vector<double> Values(int k) const;

    // The kernels' views of the storage, valid while no vector is resized.
    FactorStructure Structure() const;
    FactorValuesView Values();
};

// NumericFactorize without the failing column.
void NumericFactorize(const int* n, const int* columnStart, double* factorValues, const int* subscriptStart,
                      const int* subscripts, double* diagonal, int* columnLink, int* nextEntry, double* updateSum,
                      int* status);

// BuildAdjacency with the capacity 2 (nnz - n) + 1 that the solver provides
// (at least one element); the list is cut to the entries written.
Adjacency AdjacencyOf(const UpperMatrix& a);

// SymbolicFactorize for the ordering perm (new to old) with the given capacity of subscripts.
KernelFactor SymbolicOf(int n, const Adjacency& adjacency, const std::vector<int>& perm, int capacity);

// LoadValues into a factor whose symbolic phase succeeded; then, when
// factorNumerically is set and loading succeeded, NumericFactorize.
void LoadAndFactor(const UpperMatrix& a, KernelFactor& factor, bool factorNumerically = true);

// Every phase, with a subscript capacity of n (n - 1) / 2 + 1.
KernelFactor FactorWithKernels(const UpperMatrix& a, const std::vector<int>& perm);

// The update schedule of a factor's structure (FactorSchedule.h), from one
// walk staged in scratchInts ints and copied out, or, when the walk reports
// that the scratch is too short (status 2), from a second, filling walk;
// with the first walk's status. By default the scratch holds as many ints
// as the solver gives it: the bytes of the factor's values and diagonal.
struct KernelSchedule {
    int listLength = -7;
    int columnSlots = -7;
    int status = 0;
    std::vector<int> runStart;
    std::vector<int> runList;
    std::vector<int> runColumns;

    // The schedule's arrays as the kernels write and read them, valid while
    // no vector is resized.
    ScheduleStorage Storage();
    ScheduleView View() const;
};
KernelSchedule ScheduleOf(const KernelFactor& factor, int scratchInts = -1);

// NumericFactorizeBlocked on a factor whose values are loaded, with panels
// from walks of panelFrom entries on and the runs applied on wide vectors
// when wideVectors is 1 (by default where this processor has them, as the
// solver does); sets numericStatus (from 0) and returns the failing column
// it reports (0 if none).
int FactorBlocked(KernelFactor& factor, const KernelSchedule& schedule, int panelFrom,
                  int wideVectors = e_widevectors());

// NumericFactorizeBlocked with its nested chains of at least minTargets
// targets packed (FactorNestedChainPacked) on vectors, in sub-panels of up
// to `targets` targets, every work array sized exactly as
// SizePackedChains gives it; the other targets as FactorBlocked with
// panelFrom. Also checks that the marks of the work come back cleared.
int FactorBlockedPacked(KernelFactor& factor, const KernelSchedule& schedule, int panelFrom, int targets,
                        int minTargets, int vectors);

// The wideVectors choices this processor can run: 0, and 1 where it has
// wide vectors.
std::vector<int> WideVectorChoices();

// The wideVectors choices of SolveFactoredInterleaved this build and
// processor can run: 0 up to InterleavedSolveVectors().
std::vector<int> SolveVectorChoices();

// The multiple minimum degree ordering of an adjacency structure (new to old)
// and its subscript estimate.
std::vector<int> MmdOrderingOf(int n, const Adjacency& adjacency, int& subscriptEstimate);

// The structure of a matrix under its multiple minimum degree ordering, with
// the values loaded (factorNumerically false) or factored.
KernelFactor MmdFactorOf(const UpperMatrix& a, bool factorNumerically);

// SolveFactored on rhsCount right-hand sides stored one after another in block.
void SolveWithKernels(const KernelFactor& factor, std::vector<double>& block, int rhsCount);

// SolveFactoredInterleaved on rhsCount right-hand sides stored side by side,
// on the vectors wideVectors names (by default the widest this processor
// has, as the solver takes), the backward pass in the order of
// OrderBackwardColumns when orderedBackward is true.
void SolveInterleavedWithKernels(const KernelFactor& factor, std::vector<double>& block, int rhsCount,
                                 int wideVectors = InterleavedSolveVectors(), bool orderedBackward = false);

// The order OrderBackwardColumns gives the factor's columns.
std::vector<int> BackwardOrderOf(const KernelFactor& factor);

// rhsCount vectors of n entries one after another, stored side by side
// instead, and back.
std::vector<double> Interleaved(const std::vector<double>& block, int n, int rhsCount);
std::vector<double> Deinterleaved(const std::vector<double>& block, int n, int rhsCount);

// The inverse of a 1-based permutation.
std::vector<int> InversePermutation(const std::vector<int>& perm);
// 1, 2, ..., n.
std::vector<int> IdentityPermutation(int n);
