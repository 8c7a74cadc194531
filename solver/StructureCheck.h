#pragma once

// Whether the compressed factor storage (FactorStorage.h) of order n holds a
// structure of L that the kernels can work on: columnStart rises from 1 to
// factorNonzeros + 1; each column's stretch of subscripts lies within the
// subscriptCount in use (an empty column's start within 0 .. subscriptCount
// + 1) and lists rows that increase strictly, below the column and within n;
// and the structure is closed under elimination: the
// rows of each column below its first row (its parent in the elimination
// tree) are rows of the parent too, as in every factor of a symmetric
// matrix. childHead, nextChild and marker are work arrays of n ints.
// Reads nothing outside the arrays whatever their contents.
bool IsFactorStructure(int n, int factorNonzeros, int subscriptCount, const int* subscriptStart,
                       const int* columnStart, const int* subscripts, int* childHead, int* nextChild, int* marker);

// Whether ordering holds every number of 1 .. n once; seen is n ints of work.
bool IsPermutation(int n, const int* ordering, int* seen);
