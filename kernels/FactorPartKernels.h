#pragma once

// Kernels on the parts of P A P^T = L L^T: the two passes of the solve one at
// a time, products with L and with L^T, and the entries of the inverse on the
// structure of L. Vectors are in the factor's numbering, entry i in element
// i - 1, and are worked in place. Each routine reads the factor through a
// const FactorStorage and allocates nothing.

#include "FactorStorage.h"

// L y = b: the forward pass of SolveFactored, the same operations in the same
// order. Columns j = 1 .. n: y(j) = b(j) / L(j,j), then each row r of column j,
// in position order, gains -y(j) * L(r,j).
void SubstituteForward(const FactorStorage& factor, double* vector);

// L^T x = y: the backward pass of SolveFactored, the same operations in the
// same order. Columns j = n .. 1: x(j) = (y(j) - s) / L(j,j), s the sum of
// L(r,j) * x(r) over the rows of column j, from 0.0 in position order.
void SubstituteBackward(const FactorStorage& factor, double* vector);

// y = L x. Columns j = n .. 1: each row r of column j, in position order,
// gains x(j) * L(r,j), then x(j) becomes L(j,j) * x(j). So y(r) is L(r,r) x(r)
// plus the terms L(r,j) x(j) of the columns j < r, from the largest j down.
void MultiplyByFactor(const FactorStorage& factor, double* vector);

// y = L^T x. Columns j = 1 .. n: y(j) = L(j,j) * x(j) + s, s the sum of
// L(r,j) * x(r) over the rows of column j, from 0.0 in position order.
void MultiplyByFactorTransposed(const FactorStorage& factor, double* vector);

// Z = (L L^T)^-1 = P A^-1 P^T on the structure of L, laid out as the factor:
// offDiagonal(p) is Z(r,k) for the entry of L at position p (row r, column
// k), diagonal(k) is Z(k,k). factorNonzeros + 1 and n doubles.
struct InverseOnStructure {
    double* offDiagonal = nullptr;
    double* diagonal = nullptr;
};

// The work arrays of the selected inversion, n entries each.
struct SelectedInversionWork {
    double* inverseColumn = nullptr;  // column k of Z, by row
    int* listHead = nullptr;          // per row, the first column of its list
    int* listNext = nullptr;          // per column, the next of its list
    int* nextEntry = nullptr;         // per column, the 0-based entry that is its next row
};

// Z on the structure of L by the recurrence of Takahashi, Erisman and Tinney;
// the file states its order of operations. Assumes a completed factorization
// in the storage of a SymbolicFactorize, whose structure is closed: rows r > k
// of a column that has row k are rows of column k.
void SelectedInversion(const FactorStorage& factor, const InverseOnStructure& inverse,
                       const SelectedInversionWork& work);

// The most columns SelectedInversionByPanels takes together: a row of its
// panelBlock is two vectors of four. Measured before the passes ran on
// vectors (InverseBench, best of 2): 16 columns were 4-15 % slower than 8 on
// bcsstk13 and the 2D 1000^2 and 3D 40^3 grids; 4 were 6 % faster on
// bcsstk13 and 10 % slower on the 3D grid, whose panels carry the work.
constexpr int PanelWidth = 8;

// The work arrays of SelectedInversionByPanels: n entries each but
// panelBlock, which holds PanelWidth times the longest column of L.
struct PanelInversionWork {
    double* inverseColumn = nullptr;  // column k of Z, by row
    double* panelBlock = nullptr;     // the panel's values of Z below it, row by row
    int* listHead = nullptr;          // per panel, at its first column: the first column of its list
    int* listNext = nullptr;          // per column, the next of its list
    int* nextEntry = nullptr;         // per column, the 0-based entry that is its next row
    int* panelFirst = nullptr;        // per column, the first column of its panel
    int* rowInPanel = nullptr;        // per row below the current panel, its row of panelBlock
};

// SelectedInversion, bit for bit, on panels of up to PanelWidth columns that
// share their rows below, so that a column is read once per panel it has
// rows in rather than once per row (PanelInversionPasses.h); on vectors of
// 4 doubles (AVX2) when wideVectors is 1 or more and InterleavedSolveVectors()
// says this build and processor have them, else on x86-64's baseline.
void SelectedInversionByPanels(const FactorStorage& factor, const InverseOnStructure& inverse,
                               const PanelInversionWork& work, int wideVectors);
