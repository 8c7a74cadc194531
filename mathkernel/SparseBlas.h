#pragma once

// Vector primitives of the math kernel, Sparse BLAS level 1 style: every
// argument by pointer, index lists 1-based (index value i addresses y[i - 1]).
// They are defined inline because the factorization and the solves call them
// once per column update; a call then costs what the loop itself costs.

// Zeroes count elements of x, stride apart.
inline void e_izero(int* count, int* x, int* stride)
{
    const int n = *count;
    const int step = *stride;
    for (int k = 0; k < n; ++k) {
        x[k * step] = 0;
    }
}

inline void e_dzero(int* count, double* x, int* stride)
{
    const int n = *count;
    const int step = *stride;
    for (int k = 0; k < n; ++k) {
        x[k * step] = 0.0;
    }
}

// y(index(k)) += a * x(k) for k = 1 .. count.
inline void e_daxpyi(int* count, double* a, double* x, int* index, double* y)
{
    const int n = *count;
    const double alpha = *a;
    for (int k = 0; k < n; ++k) {
        y[index[k] - 1] += alpha * x[k];
    }
}

// The sum of x(k) * y(index(k)) for k = 1 .. count, added in increasing k.
inline double e_ddoti(int* count, double* x, int* index, double* y)
{
    const int n = *count;
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        sum += x[k] * y[index[k] - 1];
    }
    return sum;
}

// Entry hook called before a factorization starts. This kernel needs no
// preparation for it, so it only reports success in status.
inline void ehaldb(int* status, int /*n*/, int /*nnz*/, int* /*colptr*/) { *status = 0; }
