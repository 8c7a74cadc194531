#pragma once

// Exit statuses of zevra-solve, and the library's result codes in words.

#include "MatrixMarket.h"

enum class SolveExit : int {
    Solved = 0,
    Usage = 1,             // the command line is not understood
    Unreadable = 2,        // a file cannot be read or written
    Malformed = 3,         // a file breaks the Matrix Market format
    Unsuitable = 4,        // the matrix or right-hand side does not fit the problem
    OutOfMemory = 5,       // memory ran out outside the library
    EngineFailed = 6,      // --engine mumps: mpirun, its worker or MUMPS's start failed
    NotPositiveDefinite = 10,  // library result 1, or a diagonal entry missing, zero or negative in the file
    LibraryOutOfMemory = 11,   // library result 2
    InvalidArguments = 12,     // library result 3
    InternalFailure = 13,      // library result -1
    OtherResult = 14,          // any other library result (E_FAIL: no memory manager)
};

// "matrix is not positive definite" for 1, and so on for every code the
// library returns.
const char* ResultCodeInWords(int resultCode);
// The exit status for a library result other than 0.
SolveExit ExitForResult(int resultCode);
// The exit status for a failed read or write.
SolveExit ExitForProblem(MatrixMarketProblem problem);
